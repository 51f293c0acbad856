// The scans' reader: a sector that cannot be read, bad or past the disk's end, reads as zeros
// and is named, in ascending order; sectors past the end of a disk whose size is known are
// not asked for.
#include "disk/ZeroFillReader.h"

#include "job/RunControl.h"
#include "platform/CachingDeviceTransport.h"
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

// A large run that fails is read again in chunks of about √n sectors, and the chunk that fails
// sector by sector: every other sector is still read, the requests are about 2√n, not one a
// sector, and the bad sector is asked three times.
TEST(ZeroFillReader, readsAFailedRunInChunksAndItsFailedChunkSectorBySector) {
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(100));
    disk.fillWithSectorNumbers();
    disk.failSector(5);
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    ZeroFillReader sectors(reader, disk0);

    std::vector<std::byte> buffer(16 * 512, std::byte{0xEE});
    std::vector<std::uint64_t> unreadable;
    EXPECT_FALSE(sectors.readRun(0, 16, buffer.data(), &unreadable));
    EXPECT_EQ(unreadable, std::vector<std::uint64_t>{5});
    std::vector<std::byte> expected(disk.data().begin(), disk.data().begin() + 16 * 512);
    std::fill(expected.begin() + 5 * 512, expected.begin() + 6 * 512, std::byte{0});
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(devices.requests,
              (std::vector<test::DeviceRequest>{
                  {0, 16}, {0, 4}, {4, 4}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 4}, {12, 4}}));
}

// Bad sectors side by side and in several chunks: each is asked at most three times, and every
// other sector of the run is read.
TEST(ZeroFillReader, asksNoBadSectorOfAFailedRunMoreThanThreeTimes) {
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(300));
    disk.fillWithSectorNumbers();
    const std::vector<std::uint64_t> bad{3, 4, 5, 40, 41, 199};
    for (const std::uint64_t sector : bad) {
        disk.failSector(sector);
    }
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    ZeroFillReader sectors(reader, disk0);

    std::vector<std::byte> buffer(200 * 512);
    std::vector<std::uint64_t> unreadable;
    EXPECT_FALSE(sectors.readRun(0, 200, buffer.data(), &unreadable));
    EXPECT_EQ(unreadable, bad);
    std::vector<std::byte> expected(disk.data().begin(), disk.data().begin() + 200 * 512);
    for (const std::uint64_t sector : bad) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * 512), 512,
                    std::byte{0});
    }
    EXPECT_EQ(buffer, expected);
    for (const std::uint64_t sector : bad) {
        const auto asks = std::count_if(
            devices.requests.begin(), devices.requests.end(), [&](const test::DeviceRequest& r) {
                return sector >= r.firstSector && sector < r.firstSector + r.sectorCount;
            });
        EXPECT_LE(asks, 3) << sector;
    }
    EXPECT_LT(devices.requests.size(), 60U); // not one a sector
}

// A device that says where a run read failed: the run is taken up to there, the sectors from
// there are asked alone until one has failed and the next reads, and the rest as a run again.
// Each bad sector is asked at most twice, every other sector is read, and a bad sector costs a
// few requests, not one a sector of its run. The place may be the very sector or a page's
// start (the kernel's buffered reads); a whole page may fail. Read twice through the caching
// transport the scans use, a bad sector is still asked at most twice in all.
TEST(ZeroFillReader, readsPastTheFailuresADeviceNamesAskingEachBadSectorAtMostTwice) {
    struct Case {
        const char* name;
        std::uint32_t unitSectors;
        std::vector<std::uint64_t> bad;
    };
    const std::vector<Case> cases = {
        {"one bad sector, the very place", 1, {37}},
        {"first and last sector of the run", 1, {0, 199}},
        {"bad sectors side by side", 1, {40, 41, 42}},
        {"one bad sector, a page's start", 8, {45}},
        {"a whole page", 8, {48, 49, 50, 51, 52, 53, 54, 55}},
        {"bad sectors in neighbouring pages", 8, {62, 66, 199}},
    };
    for (const Case& c : cases) {
        for (const bool cached : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", cached, read twice" : ""));
            test::FakeDeviceTransport devices;
            test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(300));
            disk.fillWithSectorNumbers();
            disk.tellWhereReadsFail(c.unitSectors);
            for (const std::uint64_t sector : c.bad) {
                disk.failSector(sector);
            }
            CachingDeviceTransport caching(devices);
            MissingBiosSectorLibrary bios;
            SectorReader reader(PlatformKind::NT,
                                cached ? static_cast<DeviceTransport&>(caching) : devices, bios);
            ZeroFillReader sectors(reader, disk0);

            std::vector<std::byte> expected(disk.data().begin(), disk.data().begin() + 200 * 512);
            for (const std::uint64_t sector : c.bad) {
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * 512), 512,
                            std::byte{0});
            }
            for (int round = 0; round < (cached ? 2 : 1); ++round) {
                std::vector<std::byte> buffer(200 * 512, std::byte{0xEE});
                std::vector<std::uint64_t> unreadable;
                EXPECT_FALSE(sectors.readRun(0, 200, buffer.data(), &unreadable));
                EXPECT_EQ(unreadable, c.bad);
                EXPECT_EQ(buffer, expected);
            }
            for (const std::uint64_t sector : c.bad) {
                const auto asks = std::count_if(devices.requests.begin(), devices.requests.end(),
                                                [&](const test::DeviceRequest& r) {
                                                    return sector >= r.firstSector &&
                                                           sector < r.firstSector + r.sectorCount;
                                                });
                EXPECT_LE(asks, 2) << sector;
            }
            const std::size_t firstRound = 1 + c.bad.size() * (c.unitSectors + 2);
            EXPECT_LE(devices.requests.size(), cached ? 2 * firstRound : firstRound);
        }
    }
}

// A failing disk where every request is slow: a stop that comes while the reader retries a dead
// stretch ends the retries with the request under way. Nothing more is asked, whichever way
// the sectors are read; only sectors asked alone and failed are named; what was not read is
// zeros, never stale bytes. A run keeps every sector read before the stretch; a piece of 40
// sectors whose read failed is zeros whole (which of its sectors that read gave is not known).
TEST(ZeroFillReader, aStopEndsItsRetriesWithTheRequestUnderWay) {
    struct Way {
        const char* name;
        std::uint32_t failureUnitSectors; // 0: the device says nothing of where a read failed
        bool cached;
        bool isRun;
        bool naming;
    };
    const std::vector<Way> ways = {
        {"a run, the device says nothing", 0, false, true, true},
        {"a run, the device names the sector", 1, false, true, true},
        {"a run through the read-ahead cache", 1, true, true, true},
        {"pieces, named", 0, false, false, true},
        {"pieces, zeros only", 0, false, false, false},
        {"pieces through the read-ahead cache", 0, true, false, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        test::FakeDeviceTransport devices;
        test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(3000));
        disk.fillWithSectorNumbers();
        disk.tellWhereReadsFail(way.failureUnitSectors);
        for (std::uint64_t sector = 100; sector < 3000; ++sector) {
            disk.failSector(sector); // a dead stretch to the end
        }
        // Stopped while the fourth sector of the dead stretch is asked alone.
        RunControl control;
        std::size_t stoppedAt = 0;
        devices.afterRequest = [&](std::size_t count) {
            const test::DeviceRequest& last = devices.requests.back();
            if (stoppedAt == 0 && last.sectorCount == 1 && last.firstSector == 103) {
                control.requestStop();
                stoppedAt = count;
            }
        };
        CachingDeviceTransport caching(devices);
        MissingBiosSectorLibrary bios;
        SectorReader reader(PlatformKind::NT,
                            way.cached ? static_cast<DeviceTransport&>(caching) : devices, bios);
        const ReaderStopScope stopScope(reader, control);
        ZeroFillReader sectors(reader, disk0);

        std::vector<std::byte> buffer(2048 * 512, std::byte{0xEE});
        std::vector<std::uint64_t> unreadable;
        std::vector<std::uint64_t>* naming = way.naming ? &unreadable : nullptr;
        EXPECT_FALSE(way.isRun ? sectors.readRun(0, 2048, buffer.data(), naming)
                               : sectors.read(0, 2048, buffer.data(), naming));

        ASSERT_NE(stoppedAt, 0U);
        EXPECT_EQ(devices.requests.size(), stoppedAt);
        const auto isZero = [](std::byte b) { return b == std::byte{0}; };
        const std::uint64_t keptSectors = way.isRun ? 100 : 80;
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.begin() + keptSectors * 512, disk.data().begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + keptSectors * 512, buffer.end(), isZero));
        for (const std::uint64_t sector : unreadable) {
            EXPECT_TRUE(std::any_of(devices.requests.begin(), devices.requests.end(),
                                    [&](const test::DeviceRequest& r) {
                                        return r.firstSector == sector && r.sectorCount == 1;
                                    }))
                << sector << " is named unreadable but was never asked alone";
        }
    }
}

} // namespace
} // namespace kelvane
