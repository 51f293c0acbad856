// Our partition reader against sleuthkit's, on an image made by sfdisk, mkfs.fat and mkntfs.
#include "disk/PartitionTable.h"
#include "platform/DeviceMap.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(PartitionCrossCheckTest, reportsWhatMmlsReportsWithTypesFromTheBootSectors) {
    if (const auto missing = test::missingImageTool()) {
        GTEST_SKIP() << *missing << " is not installed (make deps installs it)";
    }
    test::TempDir folder;
    const std::filesystem::path image = folder / "disk.img";
    std::string log;
    ASSERT_TRUE(test::buildToolImage(image, log)) << log;

    DeviceFileTransport transport(DeviceMap::ofImages({image}));
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, transport, bios);
    const DiskLayout layout = readPartitionTable(reader, 0, 0, 0);

    std::vector<test::MmlsPartition> expected;
    for (const test::MmlsPartition& partition : test::mmlsPartitions(image)) {
        // The Linux partition holds no file system we know and is left out.
        if (partition.description.find("(0x83)") == std::string::npos) {
            expected.push_back(partition);
        }
    }
    ASSERT_EQ(expected.size(), 3U) << "mmls did not list the partitions";
    ASSERT_EQ(layout.partitions.size(), expected.size());
    const std::vector<std::string> typeNames = {"FAT16", "NTFS", "FAT32"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].description);
        EXPECT_EQ(layout.partitions[i].firstSector, expected[i].start);
        EXPECT_EQ(layout.partitions[i].limitSector - layout.partitions[i].firstSector,
                  expected[i].length);
        // The last one is typed 0x07 but holds FAT32: the boot sector decides.
        EXPECT_EQ(layout.partitions[i].typeName, typeNames[i]);
    }
}

} // namespace
} // namespace kelvane
