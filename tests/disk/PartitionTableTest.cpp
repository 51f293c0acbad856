/*
 * Builds small disks in memory, writes partition entries, signature bytes and boot sector text
 * into them, and checks which labelled sector ranges come back. Most tests send the disk through a
 * fake device and the sector reader, then flatten the layout to label and range so that it
 * compares with a list of expected rows. The table holds the plain layouts, and separate tests
 * follow extended chains that loop or run very long, partitions that pass the disk's end, and a
 * disk size taken from settings. Several disks are also written out as fuzz seeds.
 */
#include "disk/PartitionTable.h"

#include "disk/DiskInfoKey.h"
#include "disk/PartitionImage.h"
#include "platform/SqliteRegistry.h"
#include "support/FuzzSeeds.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MemoryDisk;
using test::putEntry;
using test::putSignature;
using test::putText;

// The range is half-open: an entry at sector 10 with 20 sectors gives 10 and 30, and sector 30 is
// already outside.
struct Expected {
    std::string label;
    std::uint64_t firstSector;
    std::uint64_t limitSector;
    bool operator==(const Expected&) const = default;
};

// GoogleTest finds this by its name and argument type, so a failed comparison prints readable
// ranges.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << e.label << " [" << e.firstSector << ", " << e.limitSector << ")";
}

// Keeps the order of the layout, so the comparisons check numbering and order too. Notes and the
// past-the-end flag are dropped here and need their own checks.
std::vector<Expected> summary(const DiskLayout& layout) {
    std::vector<Expected> rows;
    for (const PartitionRecord& record : layout.partitions) {
        rows.push_back({record.label, record.firstSector, record.limitSector});
    }
    return rows;
}

// The length is passed explicitly because disk bytes contain zeros, which would otherwise end the
// string early.
std::string bytesOf(MemoryDisk& disk) {
    return {reinterpret_cast<const char*>(disk.data().data()), disk.data().size()};
}

// Reads a memory disk through the sector reader, as the partition step does.
DiskLayout readDisk(MemoryDisk disk, std::vector<std::uint64_t> failing = {}) {
    // Failures are set before the disk is moved into the transport; after that the local object no
    // longer holds it. The disk came in by value, so the caller's copy stays readable.
    for (const std::uint64_t sector : failing) {
        disk.failSector(sector);
    }
    test::FakeDeviceTransport transport;
    transport.addDisk("\\\\.\\PhysicalDrive0", std::move(disk));
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, transport, bios);
    return readPartitionTable(reader, 0, 0, 0);
}

// The disk comes from a function, so it is built when its row runs and not when the table is
// initialised.
struct TableCase {
    std::string name;
    std::function<MemoryDisk()> build;
    std::vector<Expected> expected;
    std::vector<std::uint64_t> failingSectors = {};
};

// The entry is the same for each pair of signature bytes, so only the signature can decide whether
// the partition is listed.
MemoryDisk withSignature(std::uint8_t first, std::uint8_t second) {
    MemoryDisk disk(64);
    putSignature(disk, 0, first, second);
    putEntry(disk, 0, 0, 0x06, 10, 20);
    return disk;
}

const std::vector<TableCase> tableCases = {
    {"signature 0x55 alone is enough",
     [] { return withSignature(0x55, 0x00); },
     {{"Partition - 1 ( FAT16 )", 10, 30}}},
    {"signature 0xAA alone is enough",
     [] { return withSignature(0x00, 0xAA); },
     {{"Partition - 1 ( FAT16 )", 10, 30}}},
    {"no signature, no partitions", [] { return withSignature(0x00, 0x00); }, {}},
    {"boot sector texts come before the type byte",
     [] {
         // Each type byte disagrees with its text: 0x07 alone would give NTFS, 0x0B would give
         // FAT32, and 0x83 would not be listed. The expected labels therefore can only come from
         // the boot sectors.
         MemoryDisk disk = test::diskWithSignature();
         putEntry(disk, 0, 0, 0x07, 10, 5);
         putText(disk, 10, 82, "FAT32");
         putEntry(disk, 0, 1, 0x0B, 20, 5);
         putText(disk, 20, 54, "FAT16");
         putEntry(disk, 0, 2, 0x83, 30, 5);
         putText(disk, 30, 3, "NTFS");
         return disk;
     },
     {{"Partition - 1 ( FAT32 )", 10, 15},
      {"Partition - 2 ( FAT16 )", 20, 25},
      {"Partition - 3 ( NTFS )", 30, 35}}},
    {"an unknown type takes no number",
     [] {
         // Slot 0 has the unknown type and slot 2 stays empty. Numbers count listed partitions and
         // not slots, so slot 1 becomes 1 and slot 3 becomes 2.
         MemoryDisk disk = test::diskWithSignature();
         putEntry(disk, 0, 0, 0x83, 10, 5);
         putEntry(disk, 0, 1, 0x0C, 20, 5);
         putEntry(disk, 0, 3, 0x0E, 40, 5);
         return disk;
     },
     {{"Partition - 1 ( FAT32 )", 20, 25}, {"Partition - 2 ( FAT16 )", 40, 45}}},
    {"extended chain links are relative to the extended base",
     [] {
         // The link 5000 is added to the extended base 1000 and leads to the record at 6000. A
         // logical partition's start is added to its own record instead: 6000 + 63 = 6063, and 100
         // sectors later the limit is 6163.
         MemoryDisk disk = test::diskWithSignature(7000);
         putEntry(disk, 0, 0, 0x01, 63, 900);
         putEntry(disk, 0, 1, 0x05, 1000, 6000);
         putEntry(disk, 1000, 0, 0x01, 63, 2000);
         putEntry(disk, 1000, 1, 0x05, 5000, 900);
         putEntry(disk, 6000, 0, 0x07, 63, 100);
         return disk;
     },
     {{"Partition - 1 ( FAT16 )", 63, 963},
      {"Partition - 2 ( FAT16 )", 1063, 3063},
      {"Partition - 3 ( NTFS )", 6063, 6163}}},
    {"a later extended entry replaces an earlier one",
     [] {
         // Both 0x0F and 0x05 mark an extended entry. Only the chain at 200 is followed, so the
         // partition the record at 100 describes, 101 to 111, must not appear.
         MemoryDisk disk = test::diskWithSignature(400);
         putEntry(disk, 0, 0, 0x0F, 100, 50);
         putEntry(disk, 0, 1, 0x05, 200, 50);
         putEntry(disk, 100, 0, 0x06, 1, 10);
         putEntry(disk, 200, 0, 0x0B, 1, 10);
         return disk;
     },
     {{"Partition - 1 ( FAT32 )", 201, 211}}},
    {"an unreadable boot sector leaves the type byte to decide",
     [] {
         // With sector 10 readable the text would make this FAT32, as in the earlier row; with it
         // failing, 0x07 gives NTFS.
         MemoryDisk disk = test::diskWithSignature();
         putEntry(disk, 0, 0, 0x07, 10, 5);
         putText(disk, 10, 82, "FAT32");
         return disk;
     },
     {{"Partition - 1 ( NTFS )", 10, 15}},
     {10}},
    {"an unreadable boot record yields nothing",
     [] {
         MemoryDisk disk = test::diskWithSignature();
         putEntry(disk, 0, 0, 0x07, 10, 5);
         return disk;
     },
     {},
     {0}},
    {"sector numbers past 32 bits are kept whole",
     [] {
         // In 32 bits the limit would wrap to 0xFFFFFEFF, below the first sector. The boot sector
         // lies far beyond this 8-sector disk, so the label rests on the type byte.
         MemoryDisk disk = test::diskWithSignature(8);
         putEntry(disk, 0, 0, 0x07, 0xFFFFFF00U, 0xFFFFFFFFU);
         return disk;
     },
     {{"Partition - 1 ( NTFS )", 0xFFFFFF00U, 0xFFFFFF00ULL + 0xFFFFFFFFULL}}},
};

TEST(PartitionTableTest, readsTablesAsLaidOut) {
    for (const TableCase& row : tableCases) {
        SCOPED_TRACE(row.name);
        MemoryDisk disk = row.build();
        // Seeds are cut to the first 8192 bytes, which is 16 sectors; a shorter disk is kept
        // whole.
        test::writeFuzzSeed("partition_table", row.name, bytesOf(disk).substr(0, 8192));
        EXPECT_EQ(summary(readDisk(disk, row.failingSectors)), row.expected);
    }
}

// A table that describes more disk than there is: the partition is listed with a note, and a
// search of it covers only the sectors that exist.
TEST(PartitionTableTest, notesAPartitionThatEndsPastTheDisk) {
    MemoryDisk disk = test::diskWithSignature(64);
    putEntry(disk, 0, 0, 0x0C, 32, 16);      // 32 to 48: inside
    putEntry(disk, 0, 1, 0x0C, 48, 1000000); // 48 to 1000048: past the 64 sectors
    const auto bytes = bytesOf(disk);
    const DiskLayout layout = readPartitionTable(
        [&](std::uint64_t sector, std::span<std::byte, sectorSize> buffer) {
            // Only whole sectors inside the disk are copied. For any other sector the buffer stays
            // as the caller passed it.
            if ((sector + 1) * sectorSize <= bytes.size()) {
                std::memcpy(buffer.data(), bytes.data() + sector * sectorSize, sectorSize);
            }
        },
        0, 64);
    ASSERT_EQ(layout.partitions.size(), 2U);
    EXPECT_FALSE(layout.partitions[0].endsPastDisk);
    EXPECT_EQ(layout.partitions[0].searchRange(64), (SectorRange{32, 48}));
    EXPECT_TRUE(layout.partitions[1].endsPastDisk);
    // The record keeps the limit the table claims, 48 + 1000000, and only the search range is cut
    // to the 64 sectors.
    EXPECT_EQ(layout.partitions[1].limitSector, 1000048U);
    EXPECT_EQ(layout.partitions[1].searchRange(64), (SectorRange{48, 64}));
}

TEST(PartitionTableTest, stopsWhenExtendedChainLoops) {
    // With the base at 100, link 0 leads to sector 100 and link 100 leads to 200, the record that
    // holds the link.
    struct LoopCase {
        std::string name;
        std::uint32_t secondLink; // where the second record links to, relative to the base
    };
    for (const LoopCase& row :
         std::vector<LoopCase>{{"back to the first record", 0}, {"to itself", 100}}) {
        SCOPED_TRACE(row.name);
        MemoryDisk disk = test::diskWithSignature(400);
        putEntry(disk, 0, 0, 0x05, 100, 200);
        putEntry(disk, 100, 0, 0x06, 1, 10);
        putEntry(disk, 100, 1, 0x05, 100, 100); // to the second record at 200
        putEntry(disk, 200, 0, 0x0B, 1, 10);
        putEntry(disk, 200, 1, 0x05, row.secondLink, 100);
        test::writeFuzzSeed("partition_table", "loop " + row.name, bytesOf(disk));
        const DiskLayout layout = readDisk(disk);
        // The loop is noted, and the partitions found before it are kept, each listed once.
        EXPECT_TRUE(layout.notes.chainLooped);
        EXPECT_EQ(summary(layout), (std::vector<Expected>{{"Partition - 1 ( FAT16 )", 101, 111},
                                                          {"Partition - 2 ( FAT32 )", 201, 211}}));
    }
}

TEST(PartitionTableTest, selfLinkOfFirstRecordReadsItOnce) {
    MemoryDisk disk = test::diskWithSignature(200);
    putEntry(disk, 0, 0, 0x05, 100, 50);
    putEntry(disk, 100, 0, 0x06, 1, 10);
    // Link 0 from the base is the base itself, so the first record points to itself and its
    // partition must not be listed again.
    putEntry(disk, 100, 1, 0x0F, 0, 50);
    const DiskLayout layout = readDisk(disk);
    EXPECT_TRUE(layout.notes.chainLooped);
    EXPECT_EQ(summary(layout), (std::vector<Expected>{{"Partition - 1 ( FAT16 )", 101, 111}}));
}

// A chain of `links` extended records, each listing one FAT16 partition, two sectors apart.
MemoryDisk chainOfLogicalPartitions(std::uint32_t links) {
    constexpr std::uint32_t base = 10;
    // Record k lies at 10 + 2k and its partition in the sector after it. For 200 links the last
    // partition is at 409, inside the 412 sectors.
    MemoryDisk disk = test::diskWithSignature(base + 2 * links + 2);
    putEntry(disk, 0, 0, 0x05, base, 2 * links);
    for (std::uint32_t k = 0; k < links; ++k) {
        const std::uint64_t record = base + 2 * k;
        putEntry(disk, record, 0, 0x06, 1, 1);
        // The last record gets no link, so the chain ends by itself and only its length can
        // trigger a limit.
        if (k + 1 < links) {
            // Links count from the base and not from the current record: record 1 at sector 12
            // holds link 4, which leads to sector 14.
            putEntry(disk, record, 1, 0x05, 2 * (k + 1), 2);
        }
    }
    return disk;
}

TEST(PartitionTableTest, keepsEveryLogicalPartitionOfALongChain) {
    MemoryDisk disk = chainOfLogicalPartitions(200);
    test::writeFuzzSeed("partition_table", "two hundred logical", bytesOf(disk));
    const DiskLayout layout = readDisk(disk);
    ASSERT_EQ(layout.partitions.size(), 200U);
    EXPECT_EQ(layout.notes.partitionsLeftOut, 0U);
    EXPECT_FALSE(layout.notes.chainTooDeep);
    EXPECT_EQ(layout.partitions.back().label, "Partition - 200 ( FAT16 )");
    EXPECT_EQ(layout.partitions.back().firstSector, 10U + 2 * 199 + 1);
}

TEST(PartitionTableTest, endsChainDeeperThanTheLinkLimit) {
    // Each record lists one partition, so the partition count equals the number of records read.
    // The 40 records beyond the limit are not counted as left out, because the chain is cut before
    // they are read.
    MemoryDisk disk = chainOfLogicalPartitions(maxChainLinks + 40);
    test::writeFuzzSeed("partition_table", "deep chain", bytesOf(disk));
    const DiskLayout layout = readDisk(disk);
    EXPECT_TRUE(layout.notes.chainTooDeep);
    EXPECT_EQ(layout.partitions.size(), maxChainLinks);
    EXPECT_EQ(layout.notes.partitionsLeftOut, 0U);
}

TEST(PartitionTableTest, readPartitionsTakesTheDiskSizeFromTheDiskInformation) {
    struct SizeCase {
        std::string name;
        std::string cylinders, heads, sectorsPerTrack, sizeBytes;
        std::uint64_t totalSectors;
    };
    // The larger of geometry and byte size wins. 1023 * 255 * 63 is 16434495 sectors, more than
    // the one sector that 512 bytes make; 8 * 255 * 63 is 128520, less than the 131072 sectors in
    // 67108864 bytes. A missing or unreadable number in the geometry, with no size, gives 0.
    const std::vector<SizeCase> rows = {
        {"geometry only", "1023", "255", "63", "", 16434495},
        {"size smaller than the geometry", "1023", "255", "63", "512", 16434495},
        {"the real end past the last cylinder", "8", "255", "63", "67108864", 131072},
        {"missing values", "", "", "", "", 0},
        {"text that is not a number", "abc", "255", "63", "", 0},
    };
    for (const SizeCase& row : rows) {
        SCOPED_TRACE(row.name);
        SqliteRegistry registry;
        SettingsStore settings(registry);
        // Disk 12: a number past the first ten is read through its own device path.
        const int disk = 12;
        const std::vector<std::pair<std::string_view, std::string>> values = {
            {cylinderKey, row.cylinders},
            {headKey, row.heads},
            {sectorsPerTrackKey, row.sectorsPerTrack},
            {sizeKey, row.sizeBytes}};
        for (const auto& [key, text] : values) {
            // A blank column leaves the setting unwritten, so the row tests a missing value and
            // not an empty one.
            if (!text.empty()) {
                settings.writeSetting(RootKey::ClassesRoot, key, "Disk12", text);
            }
        }
        test::FakeDeviceTransport transport;
        // The image has 64 sectors in every row, so the expected totals can only come from the
        // settings.
        MemoryDisk image = test::diskWithSignature(64);
        putEntry(image, 0, 0, 0x0C, 32, 16);
        transport.addDisk("\\\\.\\PhysicalDrive12", std::move(image));
        MissingBiosSectorLibrary bios;
        SectorReader reader(PlatformKind::NT, transport, bios);
        DiskLayouts layouts;
        layouts[disk].partitions.push_back({}); // an earlier read is replaced, not added to

        const DiskLayout& layout = readPartitions(layouts, reader, settings, disk, 0);
        EXPECT_EQ(layout.totalSectors, row.totalSectors);
        EXPECT_EQ(summary(layout), (std::vector<Expected>{{"Partition - 1 ( FAT32 )", 32, 48}}));
        for (const test::DeviceRequest& request : transport.requests) {
            EXPECT_EQ(request.sectorCount, 1U); // one sector at a time
        }
    }
}

} // namespace
} // namespace kelvane
