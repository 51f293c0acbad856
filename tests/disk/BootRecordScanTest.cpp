// File systems found by their boot records where no table names them, on disks held in
// memory: each kind at a place a tool would start it, nothing taken from inside a volume
// already found, and a bounded number of places looked at.
#include "disk/BootRecordScan.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>

namespace kelvane {
namespace {

// A sparse disk: only the sectors written hold anything.
struct SparseDisk {
    std::map<std::uint64_t, std::array<std::byte, sectorSize>> sectors;
    std::uint64_t reads = 0;

    void put(std::uint64_t sector, std::size_t at, const void* bytes, std::size_t length) {
        std::memcpy(sectors[sector].data() + at, bytes, length);
    }
    void put(std::uint64_t sector, std::size_t at, std::string_view text) {
        put(sector, at, text.data(), text.size());
    }
    void putLittle(std::uint64_t sector, std::size_t at, std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            sectors[sector][at + i] = static_cast<std::byte>(value >> (8 * i));
        }
    }
    void putBig(std::uint64_t sector, std::size_t at, std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            sectors[sector][at + i] = static_cast<std::byte>(value >> (8 * (bytes - 1 - i)));
        }
    }
    void fat32(std::uint64_t at, std::uint64_t sectorCount) {
        put(at, 3, "MSWIN4.1");
        putLittle(at, 11, 512, 2);
        putLittle(at, 13, 8, 1);
        putLittle(at, 14, 32, 2);
        putLittle(at, 16, 2, 1);
        putLittle(at, 32, sectorCount, 4);
        putLittle(at, 50, 6, 2);
        put(at, 82, "FAT32   ");
        put(at, 510, "\x55\xAA");
    }
    void ntfs(std::uint64_t at, std::uint64_t sectorCount) {
        put(at, 3, "NTFS    ");
        putLittle(at, 11, 512, 2);
        putLittle(at, 40, sectorCount - 1, 8);
        put(at, 510, "\x55\xAA");
    }
    void ext(std::uint64_t at, std::uint64_t blocks) {
        putLittle(at + 2, 4, blocks, 4);
        putLittle(at + 2, 24, 2, 4); // 4 KiB blocks
        putLittle(at + 2, 56, 0xEF53, 2);
    }
    void hfs(std::uint64_t at, std::uint64_t blocks) {
        put(at + 2, 0, "H+");
        putBig(at + 2, 2, 4, 2);
        putBig(at + 2, 40, 4096, 4);
        putBig(at + 2, 44, blocks, 4);
    }

    BootRecordScan scan(const std::vector<SectorRange>& gaps) {
        return scanForBootRecords(
            [this](std::uint64_t sector, std::span<std::byte, sectorSize> buffer) {
                ++reads;
                if (const auto found = sectors.find(sector); found != sectors.end()) {
                    std::memcpy(buffer.data(), found->second.data(), sectorSize);
                }
            },
            gaps);
    }
};

TEST(BootRecordScanTest, findsEachKindAtThePlacesToolsStartPartitions) {
    SparseDisk disk;
    disk.ntfs(63, 16002);             // the older first track
    disk.fat32(16065 * 2, 40000);     // a cylinder start
    disk.ext(2048 * 100, 1000);       // 1 MiB aligned, 8 000 sectors
    disk.hfs(2048 * 200, 500);        // 4 000 sectors
    disk.fat32(2048 * 300 + 6, 4096); // only its backup boot sector is left
    const BootRecordScan scan = disk.scan({{0, 2048 * 400}});
    ASSERT_EQ(scan.found.size(), 5u);
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string, bool>> expected = {
        {63, 16002, "NTFS", false},        {16065 * 2, 40000, "FAT32", false},
        {2048 * 100, 8000, "ext", false},  {2048 * 200, 4000, "HFS+", false},
        {2048 * 300, 4096, "FAT32", true},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [first, count, type, backup] = expected[i];
        EXPECT_EQ(scan.found[i].firstSector, first) << i;
        EXPECT_EQ(scan.found[i].sectorCount, count) << i;
        EXPECT_EQ(scan.found[i].typeName, type) << i;
        EXPECT_EQ(scan.found[i].fromBackup, backup) << i;
    }
    EXPECT_FALSE(scan.boundReached);
}

TEST(BootRecordScanTest, looksOnlyInTheGapsAndNeverInsideAVolumeFound) {
    SparseDisk disk;
    disk.fat32(2048, 2048 * 10);
    disk.fat32(2048 * 4, 2048); // a file inside the first volume that looks like a volume
    disk.ntfs(2048 * 20, 2048); // inside the gap's table partition: not looked at
    disk.ntfs(2048 * 40, 2048);
    const BootRecordScan scan = disk.scan(uncoveredRanges({{2048 * 15, 2048 * 30}}, 2048 * 50));
    ASSERT_EQ(scan.found.size(), 2u);
    EXPECT_EQ(scan.found[0].firstSector, 2048u);
    EXPECT_EQ(scan.found[1].firstSector, 2048u * 40);
}

TEST(BootRecordScanTest, aForgedSizeOrAHugeDiskCostsABoundedNumberOfReads) {
    SparseDisk disk;
    disk.fat32(0, 0xFFFFFFFF); // claims the whole of a 2 TiB range
    disk.ntfs(2048, 0);        // claims nothing
    const BootRecordScan past = disk.scan({{0, 2048 * 10}});
    ASSERT_EQ(past.found.size(), 2u) << "a size past the gap hides nothing after it";
    EXPECT_EQ(past.found[0].sectorCount, 0xFFFFFFFFu);
    EXPECT_EQ(past.found[1].firstSector, 2048u);

    SparseDisk empty;
    const BootRecordScan bounded = empty.scan({{0, UINT64_MAX}});
    EXPECT_TRUE(bounded.boundReached);
    EXPECT_TRUE(bounded.found.empty());
    EXPECT_LE(empty.reads, 3 * maxBootRecordPlaces);
}

TEST(BootRecordScanTest, uncoveredRangesAreTheGapsBetweenOverlappingRanges) {
    EXPECT_EQ(uncoveredRanges({{100, 200}, {0, 50}, {150, 300}, {400, 400}}, 500),
              (std::vector<SectorRange>{{50, 100}, {300, 500}}));
    EXPECT_EQ(uncoveredRanges({}, 10), (std::vector<SectorRange>{{0, 10}}));
    EXPECT_TRUE(uncoveredRanges({{0, 600}}, 500).empty());
}

} // namespace
} // namespace kelvane
