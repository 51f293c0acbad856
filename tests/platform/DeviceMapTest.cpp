/*
 * Checks how disk numbers become files that can be read. A device path gives a number, and the map
 * turns that number into a block device or an image file by its place in a list. The list comes
 * from a folder of device names, from the options or from an environment variable, and the
 * transport opens what the map names. The last test covers the texts shown when a disk cannot be
 * read.
 */
#include "platform/DeviceMap.h"

#include "platform/DeviceAccess.h"
#include "platform/DevicePath.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(DevicePath, namesDisksZeroToTwentyFiveByTheirWholeNumber) {
    EXPECT_EQ(devicePathForDisk(0), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(devicePathForDisk(25), "\\\\.\\PhysicalDrive25");
    EXPECT_EQ(devicePathForDisk(26), std::nullopt);
    EXPECT_EQ(devicePathForDisk(-1), std::nullopt);
    struct Row {
        const char* path;
        std::optional<int> disk;
    };
    // Only the exact spelling is taken back, so each disk has one path: "01" is refused although
    // it would read as 1, and so are a missing number, trailing text and a number above 25.
    for (const Row row : {Row{"\\\\.\\PhysicalDrive0", 0}, Row{"\\\\.\\PhysicalDrive10", 10},
                          Row{"\\\\.\\PhysicalDrive25", 25}, Row{"\\\\.\\PhysicalDrive26", {}},
                          Row{"\\\\.\\PhysicalDrive01", {}}, Row{"\\\\.\\PhysicalDrive", {}},
                          Row{"\\\\.\\PhysicalDrive1x", {}}, Row{"/dev/sda", {}}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(diskNumberOfDevicePath(row.path), row.disk);
    }
}

TEST(DeviceMap, recognisesWholeDisksOnly) {
    struct Row {
        const char* name;
        bool isDisk;
    };
    // Names that end in a digit even for a whole disk, as nvme0n1 and mmcblk0 do, mark a partition
    // with 'p' and a number, while for sda a bare digit does. A rule on the last character alone
    // would get one of the two wrong.
    for (const Row row :
         {Row{"sda", true}, Row{"sdab", true}, Row{"sda1", false}, Row{"vdb", true},
          Row{"hda", true}, Row{"nvme0n1", true}, Row{"nvme0n1p2", false}, Row{"nvme10n12", true},
          Row{"mmcblk0", true}, Row{"mmcblk0p1", false}, Row{"loop0", false}, Row{"dm-0", false},
          Row{"sr0", false}, Row{"sd", false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isWholeDiskName(row.name), row.isDisk);
    }
}

TEST(DeviceMap, blockDevicesAreSortedByName) {
    test::TempDir sys;
    // Only the names matter here, so empty folders are enough. They are made out of order to show
    // that the map sorts them.
    for (const char* name : {"sdb", "loop0", "nvme0n1", "sda", "sda1"}) {
        std::filesystem::create_directory(sys / name);
    }
    const DeviceMap map = DeviceMap::ofBlockDevices(sys.path(), "/dev");
    EXPECT_FALSE(map.usesImages());
    EXPECT_EQ(map.disks(),
              (std::vector<std::filesystem::path>{"/dev/nvme0n1", "/dev/sda", "/dev/sdb"}));
}

TEST(DeviceMap, imagesComeFromTheOptionsBeforeTheEnvironment) {
    ::setenv("KELVANE_IMAGES", "/images/a.img::/images/b.img", 1);
    // Both maps are made while the variable is set; only so does the second one show that the
    // options win. The doubled colon in the list leaves an empty entry, which must not become a
    // disk.
    const DeviceMap fromEnvironment = DeviceMap::fromImagesOrEnvironment({});
    const DeviceMap fromOptions = DeviceMap::fromImagesOrEnvironment({"/x/c.img"});
    ::unsetenv("KELVANE_IMAGES");

    EXPECT_TRUE(fromEnvironment.usesImages());
    EXPECT_EQ(fromEnvironment.disks(),
              (std::vector<std::filesystem::path>{"/images/a.img", "/images/b.img"}));
    // A disk's number is its index in the list, counted from 0, so with two images number 2 has no
    // file.
    EXPECT_EQ(fromEnvironment.fileForDisk(1), std::filesystem::path("/images/b.img"));
    EXPECT_EQ(fromEnvironment.fileForDisk(2), std::nullopt);
    EXPECT_EQ(fromEnvironment.imagesEnvironmentValue(), "/images/a.img:/images/b.img");
    EXPECT_EQ(fromOptions.disks(), std::vector<std::filesystem::path>{"/x/c.img"});
}

// Helper programs get the list through the environment: any path comes back as it was.
TEST(DeviceMap, anyImagePathSurvivesTheListForHelpers) {
    // The first path holds the colon that separates entries, and the second holds "%3A" as plain
    // text, which must not come back as a colon. None of these files exist, so the list has to be
    // handled as text alone.
    const std::vector<std::filesystem::path> images = {
        "/images/x:y/disk:1.img", "/images/100%/a%3Ab.img", "/" + std::string(300, 'd') + "/z.img",
        "/plain.img"};
    const std::string list = DeviceMap::ofImages(images).imagesEnvironmentValue();
    ::setenv("KELVANE_IMAGES", list.c_str(), 1);
    const DeviceMap received = DeviceMap::fromImagesOrEnvironment({});
    ::unsetenv("KELVANE_IMAGES");
    EXPECT_EQ(received.disks(), images);
}

TEST(DeviceMap, opensImagesReadOnly) {
    test::TempDir folder;
    test::writeWholeFile(folder / "disk.img", std::string(1024, 'a'));
    // Without write permission an open that asks for writing is normally refused, so the image has
    // to be opened for reading only.
    std::filesystem::permissions(folder / "disk.img", std::filesystem::perms::owner_read);
    DeviceFileTransport transport(DeviceMap::ofImages({folder / "disk.img"}));
    const auto device = transport.open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(device, nullptr);
    std::vector<std::byte> bytes(512);
    EXPECT_TRUE(device->readAt(512, bytes));
    EXPECT_EQ(bytes[0], std::byte{'a'});
    EXPECT_FALSE(device->readAt(1024, bytes)); // at the end: a short read fails
    EXPECT_EQ(device->byteSize(), 1024U);
    EXPECT_EQ(transport.open("\\\\.\\PhysicalDrive1"), nullptr);
    // A path that is not in the form of a disk's device path opens nothing, even if such a file
    // exists.
    EXPECT_EQ(transport.open("/etc/passwd"), nullptr);
}

// The reasons a disk cannot be read, as both front ends say them.
TEST(DeviceAccess, saysWhyADiskCannotBeRead) {
    struct Row {
        int errorNumber;
        const char* text;
    };
    // The two permission errors share one text, and EIO, which has no text of its own here, shows
    // the system's message.
    for (const Row row : {Row{EACCES, "no read permission"}, Row{EPERM, "no read permission"},
                          Row{ENOENT, "it does not exist"}, Row{EIO, "Input/output error"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(diskReadProblemText(row.errorNumber), row.text);
    }
    test::TempDir folder;
    test::writeWholeFile(folder / "disk.img", std::string(512, 'a'));
    EXPECT_EQ(diskReadProblem(folder / "disk.img"), std::nullopt);
    EXPECT_EQ(diskReadProblem(folder / "gone.img"), "it does not exist");
}

} // namespace
} // namespace kelvane
