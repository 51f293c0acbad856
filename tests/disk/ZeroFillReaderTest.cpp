// The scans' reader: a sector that cannot be read, bad or past the disk's end, reads as zeros
// and is named, in ascending order; sectors past the end of a disk whose size is known are
// not asked for.
#include "disk/ZeroFillReader.h"

#include "support/FakeDevices.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

const std::string disk0 = "\\\\.\\PhysicalDrive0";

TEST(ZeroFillReader, readsBadSectorsAndThosePastTheEndAsZerosAndNamesThemInOrder) {
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(100));
    disk.fillWithSectorNumbers();
    disk.failSector(97);
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    ZeroFillReader sectors(reader, disk0);

    for (const bool naming : {true, false}) {
        SCOPED_TRACE(naming ? "naming the failed sectors" : "zeros only");
        std::vector<std::byte> buffer(60 * 512, std::byte{0xEE});
        std::vector<std::uint64_t> unreadable;
        devices.requests.clear();
        EXPECT_FALSE(sectors.read(90, 60, buffer.data(), naming ? &unreadable : nullptr));

        for (std::uint64_t i = 0; i < 60; ++i) {
            const std::uint64_t sector = 90 + i;
            const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(i * 512);
            if (sector == 97 || sector >= 100) {
                EXPECT_TRUE(std::all_of(first, first + 512, [](std::byte b) {
                    return b == std::byte{0};
                })) << sector;
            } else {
                EXPECT_TRUE(
                    std::equal(first, first + 512,
                               disk.data().begin() + static_cast<std::ptrdiff_t>(sector * 512)))
                    << sector;
            }
        }
        std::vector<std::uint64_t> expected = {97};
        for (std::uint64_t sector = 100; sector < 150; ++sector) {
            expected.push_back(sector);
        }
        EXPECT_EQ(unreadable, naming ? expected : std::vector<std::uint64_t>{});
        for (const test::DeviceRequest& request : devices.requests) {
            EXPECT_LE(request.firstSector + request.sectorCount, 100U) << request.firstSector;
        }
    }
}

} // namespace
} // namespace kelvane
