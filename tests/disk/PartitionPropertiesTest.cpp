/*
 * Checks the text rows and the start and end fields shown for a partition, for a complete disk and
 * for the disk itself. The partition and complete-disk tests fill a DiskLayout by hand, so they
 * need no image; the disk tests write settings into a registry and read them back as rows. The
 * expected rows are compared as whole vectors, so their order, their spacing and the absence of a
 * row count too. Sizes are in units of 1024 and are rounded down.
 */
#include "disk/PartitionProperties.h"

#include "disk/DiskInfoKey.h"
#include "disk/DiskProperties.h"
#include "platform/SqliteRegistry.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Rows = std::vector<std::string>;

TEST(PartitionPropertiesTest, sizeRowPicksItsUnitAndDropsTheRemainder) {
    struct SizeCase {
        std::uint64_t sectors;
        // Empty when the size is below 1 KB and the row is left out altogether.
        std::optional<std::string> row;
    };
    // The pairs sit on either side of each change of unit: 2048 sectors make 1 MB and 2097152 make
    // 1 GB. Remainders are dropped, so 16434495 sectors, about 7.8 GB, give 7 GB.
    const std::vector<SizeCase> rows = {
        {0, std::nullopt},
        {1, std::nullopt}, // 512 bytes: no row
        {2, "Partition Size : 1 KB"},
        {2047, "Partition Size : 1023 KB"},
        {2048, "Partition Size : 1 MB"},
        {2097151, "Partition Size : 1023 MB"},
        {2097152, "Partition Size : 1 GB"},
        {16434495, "Partition Size : 7 GB"},
        {std::uint64_t{1} << 40, "Partition Size : 524288 GB"}, // past 32-bit sector numbers
    };
    for (const SizeCase& row : rows) {
        SCOPED_TRACE(row.sectors);
        EXPECT_EQ(partitionSizeRow(row.sectors), row.row);
    }
}

TEST(PartitionPropertiesTest, partitionRowsAndSectorFields) {
    struct PartitionCase {
        std::string name;
        PartitionRecord partition;
        Rows expectedRows;
    };
    // The first row pins a special case: 1048576 sectors from sector 0 are exactly 512 MB, while
    // counting from 63 would round down to 511 MB. The second counts from its real start, 4096 -
    // 2048 = 2048 sectors or 1 MB. The last spans 2147483648 sectors, which is 1024 GB, as GB is
    // the largest unit used.
    const std::vector<PartitionCase> rows = {
        {"a partition at sector 63 counts its size from sector 0",
         {1, "FAT32", "Partition - 1 ( FAT32 )", 63, 1048576},
         {"Disk Number : 3", "Partition Number : 1", "Partition Type : FAT32",
          "Mode : Recover and Repair", "Start Sector : 63", "End Sector : 1048576",
          "Partition Size : 512 MB"}},
        {"2048 to 4096 is 1 MB",
         {1, "NTFS", "Partition - 1 ( NTFS )", 2048, 4096},
         {"Disk Number : 3", "Partition Number : 1", "Partition Type : NTFS",
          "Mode : Recover and Repair", "Start Sector : 2048", "End Sector : 4096",
          "Partition Size : 1 MB"}},
        {"one sector has no size row",
         {1, "FAT16", "Partition - 1 ( FAT16 )", 5000, 5001},
         {"Disk Number : 3", "Partition Number : 1", "Partition Type : FAT16",
          "Mode : Recover and Repair", "Start Sector : 5000", "End Sector : 5001"}},
        {"sector numbers past 32 bits print whole",
         {1, "NTFS", "Partition - 1 ( NTFS )", 4294967296, 6442450944},
         {"Disk Number : 3", "Partition Number : 1", "Partition Type : NTFS",
          "Mode : Recover and Repair", "Start Sector : 4294967296", "End Sector : 6442450944",
          "Partition Size : 1024 GB"}},
    };
    for (const PartitionCase& row : rows) {
        SCOPED_TRACE(row.name);
        DiskLayout layout;
        // The call below picks this partition by its index, 0, while the 3 is the disk number
        // printed in the first row.
        layout.partitions = {row.partition};
        const PartitionProperties properties =
            partitionProperties(layout, 3, 0, "Recover and Repair");
        EXPECT_EQ(properties.rows, row.expectedRows);
        EXPECT_EQ(properties.startField, std::to_string(row.partition.firstSector));
        EXPECT_EQ(properties.endField, std::to_string(row.partition.limitSector));
    }
}

// The rows keep the numbers from the partition table, so the size is 8192 - 2048 = 6144 sectors or
// 3 MB. Only the end field, which bounds the search, is cut to the disk's 4096 sectors.
TEST(PartitionPropertiesTest, aPartitionPastTheDiskIsSearchedToTheDisksEndWithANote) {
    DiskLayout layout;
    layout.totalSectors = 4096;
    layout.partitions = {{1, "NTFS", "Partition - 1 ( NTFS )", 2048, 8192, true}};
    const PartitionProperties properties = partitionProperties(layout, 0, 0, "Recover and Repair");
    EXPECT_EQ(properties.rows,
              (Rows{"Disk Number : 0", "Partition Number : 1", "Partition Type : NTFS",
                    "Mode : Recover and Repair", "Start Sector : 2048", "End Sector : 8192",
                    "Partition Size : 3 MB",
                    "Note : ends past the end of the disk; searched up to sector 4096"}));
    EXPECT_EQ(properties.endField, "4096");
}

// A complete disk has no disk number, partition number or type row, and its end is the layout's
// total.
TEST(PartitionPropertiesTest, completeDiskRunsFromZeroToTheTotal) {
    DiskLayout layout;
    layout.totalSectors = 16434495;
    const PartitionProperties properties = completeDiskProperties(layout, "Recover and Repair");
    EXPECT_EQ(properties.rows, (Rows{"Mode : Recover and Repair", "Start Sector : 0",
                                     "End Sector : 16434495", "Partition Size : 7 GB"}));
    EXPECT_EQ(properties.startField, "0");
    EXPECT_EQ(properties.endField, "16434495");

    layout.totalSectors = 0; // no disk information: no size row
    EXPECT_EQ(completeDiskProperties(layout, "Extract").rows,
              (Rows{"Mode : Extract", "Start Sector : 0", "End Sector : 0"}));
}

TEST(DiskPropertiesTest, rowsOfBothFormsFromTheDiskInformation) {
    SqliteRegistry registry;
    SettingsStore settings(registry);
    // Each key holds one value per disk, named "Disk" and the disk number. The name must match the
    // 11 passed to diskPropertyRows below.
    const auto write = [&](std::string_view key, std::string_view text) {
        settings.writeSetting(RootKey::ClassesRoot, key, "Disk11", text);
    };
    write(cylinderKey, "1023");
    write(headKey, "255");
    write(sectorsPerTrackKey, "63");
    // This equals 1023 * 255 * 63 sectors of 512 bytes. Divided by 1048576 it is about 8024.7,
    // shown as 8024 MB.
    write(sizeKey, "8414461440");
    write(modelKey, "Unknown");
    write(mediaTypeKey, "Unknown");

    // With true the model and media type rows are left out, although both values are stored.
    EXPECT_EQ(diskPropertyRows(settings, 11, true),
              (Rows{"Physical Disk Number : 11", "Cylinder   : 1023", "Head   : 255",
                    "Sectors Per Track   : 63", "Disk Size  : 8024 MB"}));
    EXPECT_EQ(diskPropertyRows(settings, 11, false),
              (Rows{"Physical Disk Number : 11", "Model   : Unknown", "Media Type   : Unknown",
                    "Cylinder   : 1023", "Head   : 255", "Sectors Per Track   : 63",
                    "Disk Size  : 8024 MB"}));
    // A disk without values shows the labels with empty values and 0 MB.
    EXPECT_EQ(diskPropertyRows(settings, 4, false),
              (Rows{"Physical Disk Number : 4", "Model   : ", "Media Type   : ", "Cylinder   : ",
                    "Head   : ", "Sectors Per Track   : ", "Disk Size  : 0 MB"}));

    // Replaces the size written above. 4194304000 MB is more than a signed 32-bit number can hold,
    // 2147483647, so the result must stay 64 bits wide up to the text.
    write(sizeKey, "4398046511104000"); // 4000 TiB: past what 32 bits of megabytes hold
    EXPECT_EQ(diskPropertyRows(settings, 11, true).back(), "Disk Size  : 4194304000 MB");
}

// Leading spaces and one sign are accepted and reading stops at the first character that is not a
// digit, so "  42abc" gives 42. Text without a number gives 0, which is why a disk without values
// shows 0 MB. Numbers out of range stop at the nearest 64-bit limit instead of wrapping.
TEST(DiskInfoKeyTest, decimalValueReadsLikeTheOriginalConversions) {
    const std::vector<std::pair<std::string, std::int64_t>> rows = {
        {"8414461440", 8414461440},
        {"  42abc", 42},
        {"-7", -7},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& [text, value] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decimalValue(text), value);
    }
}

} // namespace
} // namespace kelvane
