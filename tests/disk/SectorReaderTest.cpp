#include "disk/SectorReader.h"

#include "platform/CachingDeviceTransport.h"
#include "platform/DeviceMap.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::DeviceRequest;
using test::FakeBiosLibrary;
using test::FakeDeviceTransport;
using test::MemoryDisk;

constexpr std::byte callerByte{0xEE};
const std::string disk0 = "\\\\.\\PhysicalDrive0";

struct RequestPattern {
    const char* name;
    std::uint64_t first;
    std::uint32_t count;
    std::vector<std::uint64_t> failingSectors;
    std::vector<DeviceRequest> expected;
    // Sectors that keep the caller's bytes, when more than the failing ones.
    std::vector<std::uint64_t> keptSectors = {};
};

void PrintTo(const RequestPattern& row, std::ostream* out) {
    *out << row.name;
}

std::vector<DeviceRequest> singles(std::uint64_t first, std::uint32_t count) {
    std::vector<DeviceRequest> result;
    for (std::uint32_t i = 0; i < count; ++i) {
        result.push_back({first + i, 1});
    }
    return result;
}

std::vector<DeviceRequest> concat(std::initializer_list<std::vector<DeviceRequest>> parts) {
    std::vector<DeviceRequest> result;
    for (const auto& part : parts) {
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

// Disk 0 of `devices`: 400 sectors holding their numbers, the row's failing sectors failing.
MemoryDisk& patternDisk(FakeDeviceTransport& devices, const RequestPattern& row) {
    MemoryDisk& disk = devices.addDisk(disk0, MemoryDisk(400));
    disk.fillWithSectorNumbers();
    for (const std::uint64_t sector : row.failingSectors) {
        disk.failSector(sector);
    }
    return disk;
}

// Reads the row's run into a buffer of the caller's bytes; every readable sector must hold the
// disk's bytes and every failing one keep the caller's, all 512 of them.
void readAndCheckRow(DeviceTransport& devices, MemoryDisk& disk, const RequestPattern& row) {
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    std::vector<std::byte> buffer(std::size_t{row.count} * 512, callerByte);
    EXPECT_EQ(reader.read(disk0, row.first, row.count, buffer.data()), row.failingSectors.empty());
    const auto& kept = row.keptSectors.empty() ? row.failingSectors : row.keptSectors;
    for (std::uint32_t i = 0; i < row.count; ++i) {
        const std::uint64_t sector = row.first + i;
        const std::byte* got = buffer.data() + std::size_t{i} * 512;
        SCOPED_TRACE(testing::Message() << row.name << ": sector " << sector);
        if (std::find(kept.begin(), kept.end(), sector) != kept.end()) {
            EXPECT_TRUE(std::all_of(got, got + 512, [](std::byte b) { return b == callerByte; }));
        } else {
            EXPECT_EQ(std::memcmp(got, disk.data().data() + sector * 512, 512), 0);
        }
    }
}

class SectorReaderPatterns : public testing::TestWithParam<RequestPattern> {};

TEST_P(SectorReaderPatterns, splitsRequestsAndFallsBackSectorBySector) {
    const RequestPattern& row = GetParam();
    FakeDeviceTransport devices;
    MemoryDisk& disk = patternDisk(devices, row);
    readAndCheckRow(devices, disk, row);
    EXPECT_EQ(devices.requests, row.expected);
    EXPECT_EQ(devices.openCount, 1);
}

// Through the read-ahead cache, which promises that a failed read leaves its destination as
// it was, requests are read straight into the caller's buffer: the same sectors must arrive
// and the same ones keep the caller's bytes.
TEST_P(SectorReaderPatterns, keepsTheCallersBytesWhenReadStraightThroughTheCache) {
    const RequestPattern& row = GetParam();
    FakeDeviceTransport inner;
    MemoryDisk& disk = patternDisk(inner, row);
    CachingDeviceTransport devices(inner);
    readAndCheckRow(devices, disk, row);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SectorReaderPatterns,
    testing::Values(
        RequestPattern{"forty", 3, 40, {}, {{3, 40}}},
        RequestPattern{"fortyOne", 3, 41, {}, {{3, 40}, {43, 1}}},
        RequestPattern{"eighty", 0, 80, {}, {{0, 40}, {40, 40}}},
        RequestPattern{
            "twentyWithThirdSectorBad", 10, 20, {12}, concat({{{10, 20}}, singles(10, 20)})},
        RequestPattern{"hundredWithSecondChunkBad",
                       100,
                       100,
                       {150},
                       concat({{{100, 40}, {140, 40}}, singles(140, 40), {{180, 20}}})},
        // The remainder is one request with no sector-by-sector retry.
        RequestPattern{
            "remainderFailsWithoutRetry", 0, 45, {42}, {{0, 40}, {40, 5}}, {40, 41, 42, 43, 44}},
        // A run reaching past the end of the disk: the readable sectors still arrive.
        RequestPattern{"pastTheEnd",
                       390,
                       20,
                       {400, 401, 402, 403, 404, 405, 406, 407, 408, 409},
                       concat({{{390, 20}}, singles(390, 20)})}),
    [](const testing::TestParamInfo<RequestPattern>& info) { return info.param.name; });

TEST(SectorReader, absentDiskLeavesBufferAndShowsNothing) {
    FakeDeviceTransport devices;
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    std::vector<std::byte> buffer(1024, callerByte);
    EXPECT_FALSE(reader.read("\\\\.\\PhysicalDrive7", 0, 2, buffer.data()));
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](std::byte b) { return b == callerByte; }));
}

TEST(SectorReader, biosPathPassesOnlyTheLowHalfOfTheSectorNumber) {
    FakeDeviceTransport devices;
    FakeBiosLibrary bios;
    bios.disk = MemoryDisk(16);
    bios.disk.fillWithSectorNumbers();
    SectorReader reader(PlatformKind::Win9x, devices, bios);
    std::vector<std::byte> buffer(512);

    EXPECT_TRUE(
        reader.read("\\\\.\\PhysicalDrive1", (std::uint64_t{1} << 32) + 5, 1, buffer.data()));
    ASSERT_EQ(bios.calls.size(), 1U);
    EXPECT_EQ(bios.calls[0].drive, 0x81U);
    EXPECT_EQ(bios.calls[0].firstSector, 5U);
    EXPECT_EQ(std::memcmp(buffer.data(), bios.disk.data().data() + 5 * 512, 512), 0);
    EXPECT_EQ(devices.openCount, 0);

    // The library stays loaded: a second read does not load it again.
    EXPECT_TRUE(reader.read("\\\\.\\PhysicalDrive1", 6, 1, buffer.data()));
    EXPECT_EQ(bios.loadCount, 1);
}

TEST(SectorReader, biosPathChunksLikeTheDevicePath) {
    FakeDeviceTransport devices;
    FakeBiosLibrary bios;
    bios.disk = MemoryDisk(200);
    bios.disk.failSector(60);
    SectorReader reader(PlatformKind::Win9x, devices, bios);
    std::vector<std::byte> buffer(100 * 512);
    reader.read("\\\\.\\PhysicalDrive0", 0, 100, buffer.data());
    std::vector<std::uint32_t> counts;
    for (const auto& call : bios.calls) {
        counts.push_back(call.sectorCount);
    }
    std::vector<std::uint32_t> expected{40, 40};
    expected.insert(expected.end(), 40, 1);
    expected.push_back(20);
    EXPECT_EQ(counts, expected);
}

TEST(SectorReader, biosPathReadsNothingForDisksWithoutBiosNumber) {
    FakeDeviceTransport devices;
    FakeBiosLibrary bios;
    bios.disk = MemoryDisk(16);
    SectorReader reader(PlatformKind::Win9x, devices, bios);
    std::vector<std::byte> buffer(512, callerByte);
    EXPECT_FALSE(reader.read("\\\\.\\PhysicalDrive4", 0, 1, buffer.data()));
    EXPECT_FALSE(reader.read("\\\\.\\PhysicalDrive12", 0, 1, buffer.data()));
    EXPECT_TRUE(bios.calls.empty());
    EXPECT_EQ(buffer[0], callerByte);
}

TEST(SectorReader, missingLibraryOrExportFailsEveryReadAndIsKeptAsData) {
    for (const auto result : {BiosSectorLibrary::LoadResult::LibraryMissing,
                              BiosSectorLibrary::LoadResult::ExportMissing}) {
        SCOPED_TRACE(static_cast<int>(result));
        FakeDeviceTransport devices;
        FakeBiosLibrary bios;
        bios.result = result;
        SectorReader reader(PlatformKind::Win9x, devices, bios);
        std::vector<std::byte> buffer(512, callerByte);
        EXPECT_FALSE(reader.read(disk0, 0, 1, buffer.data()));
        EXPECT_FALSE(reader.read(disk0, 0, 1, buffer.data()));
        EXPECT_EQ(reader.libraryProblem(), result);
        EXPECT_EQ(bios.loadCount, 2); // asked again on every read, as a library may appear
        EXPECT_EQ(buffer[0], callerByte);
    }
}

TEST(SectorReader, readsAnImageFileByteExactThroughTheDeviceMap) {
    test::TempDir folder;
    std::string image(300 * 512 + 100, '\0'); // a size that is not a whole number of sectors
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>((i * 31 + i / 512) & 0xFF);
    }
    test::writeWholeFile(folder / "disk.img", image);
    test::writeWholeFile(folder / "other.img", std::string(1024, 'x'));
    DeviceFileTransport devices(DeviceMap::ofImages({folder / "other.img", folder / "disk.img"}));
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);

    std::vector<std::byte> buffer(97 * 512, callerByte);
    EXPECT_TRUE(reader.read("\\\\.\\PhysicalDrive1", 150, 97, buffer.data()));
    EXPECT_EQ(std::memcmp(buffer.data(), image.data() + 150 * 512, buffer.size()), 0);

    // The partial sector at the end cannot be read as a whole and keeps the caller's bytes.
    std::vector<std::byte> tail(2 * 512, callerByte);
    EXPECT_FALSE(reader.read("\\\\.\\PhysicalDrive1", 299, 2, tail.data()));
    EXPECT_EQ(std::memcmp(tail.data(), image.data() + 299 * 512, 512), 0);
    EXPECT_EQ(tail[512], callerByte);
    EXPECT_EQ(tail[1023], callerByte);

    // Disks beyond the map are absent.
    EXPECT_FALSE(reader.read("\\\\.\\PhysicalDrive2", 0, 1, tail.data()));
}

} // namespace
} // namespace kelvane
