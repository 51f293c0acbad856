// Our image record is made by libtsk's allocator, declared by hand from its private headers;
// libtsk then fills the public part and reads through our callbacks. If the library's layout
// of the record ever moves, the fields it fills land elsewhere and these checks fail.
#include "undelete/TskImageRecord.h"

#include "support/FakeDevices.h"
#include "undelete/TskDisk.h"

#include <gtest/gtest.h>
#include <tsk/libtsk.h>

namespace kelvane {
namespace {

TEST(TskImageRecord, comesTaggedAndZeroedFromTheLibrarysAllocator) {
    TSK_IMG_INFO* record = allocateImageRecord(sizeof(TSK_IMG_INFO) + 64);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tag, TSK_IMG_INFO_TAG);
    EXPECT_EQ(record->size, 0);
    EXPECT_EQ(record->sector_size, 0u);
    freeImageRecord(record);
}

class TskDiskTest : public testing::Test {
protected:
    TskDiskTest() {
        std::vector<std::byte> bytes(64 * 512);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::byte>(i / 512 + 1);
        }
        devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
    }

    test::FakeDeviceTransport devices;
    MissingBiosSectorLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
};

TEST_F(TskDiskTest, libtskSeesTheRangeItWasGivenAndReadsThroughUs) {
    const TskDisk disk(reader, "\\\\.\\PhysicalDrive0", {8, 40});
    ASSERT_NE(disk.image(), nullptr);
    EXPECT_EQ(disk.image()->tag, TSK_IMG_INFO_TAG);
    EXPECT_EQ(disk.image()->size, 32 * 512);
    EXPECT_EQ(disk.image()->sector_size, 512u);
    std::array<char, 512> sector{};
    ASSERT_EQ(tsk_img_read(disk.image(), 3 * 512, sector.data(), sector.size()), 512);
    EXPECT_EQ(sector.front(), 8 + 3 + 1); // the range's fourth sector
}

} // namespace
} // namespace kelvane
