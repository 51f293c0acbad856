// The same-disk check over device layouts built in a table: partitions, loop devices over
// image files, loop devices over files on the disk read, mapped devices; and, where the system
// lets a test mount, a real loop mount of an image.
#include "platform/SameDiskCheck.h"

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

namespace kelvane {
namespace {

// Files by path, block devices by number and name, as a system would report them.
class FakeDeviceTable final : public DeviceTable {
public:
    struct Block {
        std::uint64_t number = 0;
        std::optional<std::string> wholeDisk;
        std::vector<std::string> beneath;
        std::optional<std::filesystem::path> backingFile;
    };

    void file(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode) {
        files[path] = FileIdentity{device, inode, false, 0};
    }
    void blockNode(const std::filesystem::path& path, const std::string& name) {
        files[path] = FileIdentity{5, 1000 + blocks.at(name).number, true, blocks.at(name).number};
    }
    void block(const std::string& name, Block facts) { blocks[name] = std::move(facts); }

    std::optional<FileIdentity> identify(const std::filesystem::path& path) const override {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> blockName(std::uint64_t number) const override {
        for (const auto& [name, facts] : blocks) {
            if (facts.number == number) {
                return name;
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> wholeDiskOf(const std::string& name) const override {
        const auto found = blocks.find(name);
        return found == blocks.end() ? std::nullopt : found->second.wholeDisk;
    }
    std::vector<std::string> devicesBeneath(const std::string& name) const override {
        const auto found = blocks.find(name);
        return found == blocks.end() ? std::vector<std::string>{} : found->second.beneath;
    }
    std::optional<std::filesystem::path> loopBackingFile(const std::string& name) const override {
        const auto found = blocks.find(name);
        return found == blocks.end() ? std::nullopt : found->second.backingFile;
    }

private:
    std::map<std::filesystem::path, FileIdentity> files;
    std::map<std::string, Block> blocks;
};

// sda (sda1, sda2), sdb (sdb1); dm-0 over sda2; loop0 over /home/u/disk.img on sda1, with its
// partition loop0p1; loop1 over /home/u/other.img; loop2 over /mnt/img/inner.img, a file on
// the file system of loop0p1; folders mounted from each. tmpfs has no block device.
FakeDeviceTable layout() {
    FakeDeviceTable table;
    table.block("sda", {1, {}, {}, {}});
    table.block("sda1", {2, "sda", {}, {}});
    table.block("sda2", {3, "sda", {}, {}});
    table.block("sdb", {4, {}, {}, {}});
    table.block("sdb1", {6, "sdb", {}, {}});
    table.block("dm-0", {7, {}, {"sda2"}, {}});
    table.block("loop0", {8, {}, {}, "/home/u/disk.img"});
    table.block("loop0p1", {9, "loop0", {}, {}});
    table.block("loop1", {10, {}, {}, "/home/u/other.img"});
    table.block("loop2", {11, {}, {}, "/mnt/img/inner.img"});
    for (const char* name : {"sda", "sda1", "sdb", "loop0", "loop0p1"}) {
        table.blockNode(std::string("/dev/") + name, name);
    }
    table.file("/home/u/disk.img", 2, 50);
    table.file("/home/u/other.img", 2, 51);
    table.file("/home/u/out", 2, 52);
    table.file("/data/out", 6, 60);
    table.file("/crypt/out", 7, 70);
    table.file("/mnt/img", 9, 2);
    table.file("/mnt/img/inner.img", 9, 12);
    table.file("/mnt/other", 10, 2);
    table.file("/mnt/inner", 11, 2);
    table.file("/tmp", 99, 2);
    return table;
}

TEST(SameDiskCheck, refusesEveryFolderWhoseWritesReachTheDiskRead) {
    const FakeDeviceTable table = layout();
    struct Row {
        const char* folder;
        const char* disk;
        std::optional<std::string> sharedWith; // nothing: the folder may take the outputs
    };
    for (const Row& row : {
             Row{"/home/u/out", "/dev/sda", "sda"},            // a partition of the disk read
             Row{"/home/u/out/new/deeper", "/dev/sda", "sda"}, // not made yet: its parent counts
             Row{"/home/u/out", "/dev/sda1", "sda1"},          // the partition read itself
             Row{"/crypt/out", "/dev/sda", "sda"},             // a mapped device over sda2
             Row{"/mnt/img", "/home/u/disk.img", "/home/u/disk.img"}, // a loop mount of the image
             Row{"/mnt/img", "/dev/loop0", "loop0"}, // the image read as /dev/loop0
             Row{"/mnt/img", "/dev/sda", "sda"},     // the image lies on the disk read
             Row{"/mnt/inner", "/dev/sda", "sda"},   // a loop over a loop over sda1
             Row{"/mnt/inner", "/dev/loop0p1", "loop0p1"},
             Row{"/home/u/out", "/home/u/disk.img", {}}, // beside the image: it is not changed
             Row{"/data/out", "/dev/sda", {}},           // another disk
             Row{"/crypt/out", "/dev/sda1", {}},         // a neighbour partition
             Row{"/mnt/other", "/home/u/disk.img", {}},  // a loop mount of another image
             Row{"/tmp", "/dev/sda", {}},                // no block device behind it
         }) {
        SCOPED_TRACE(std::string(row.folder) + " reading " + row.disk);
        const std::optional<SameDisk> same = outputOnDiskRead(row.folder, row.disk, table);
        ASSERT_EQ(same.has_value(), row.sharedWith.has_value());
        if (same) {
            EXPECT_EQ(same->sharedWith, *row.sharedWith);
        }
    }
}

TEST(SameDiskCheck, aTableThatLoopsEnds) {
    FakeDeviceTable table;
    table.block("loop3", {12, {}, {}, "/a.img"});
    table.file("/a.img", 12, 1); // the backing file lies on the loop device itself
    table.file("/out", 12, 2);
    table.file("/b.img", 1, 1);
    EXPECT_FALSE(outputOnDiskRead("/out", "/b.img", table).has_value());
    EXPECT_TRUE(outputOnDiskRead("/out", "/a.img", table).has_value());
}

// A real loop mount of an ext4 image: the folder inside it is on the disk read. Needs root and
// a system that lets a container mount.
TEST(SameDiskCheck, findsAFolderOnALoopMountOfTheImageRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a loop mount needs root";
    }
    const auto mount = test::findTool("mount");
    const auto umount = test::findTool("umount");
    const auto mkfs = test::findTool("mkfs.ext4");
    if (!mount || !umount || !mkfs) {
        GTEST_SKIP() << "mount, umount or mkfs.ext4 is not installed";
    }
    test::TempDir scratch;
    const std::filesystem::path image = scratch / "disk.img";
    std::string log;
    test::writeWholeFile(image, "");
    std::filesystem::resize_file(image, 8 << 20);
    ASSERT_TRUE(test::runTool("mkfs.ext4", {"-q", "-F", image.string()}, log)) << log;
    const std::filesystem::path point = scratch / "mnt";
    std::filesystem::create_directories(point);
    const test::ProgramResult mounted =
        test::runProgram(*mount, {"-t", "ext4", "-o", "loop", image.string(), point.string()});
    if (mounted.exitStatus != 0) {
        GTEST_SKIP() << "this system refuses a loop mount: " << mounted.err;
    }
    const SystemDeviceTable table;
    const std::optional<SameDisk> same = outputOnDiskRead(point / "out", image, table);
    const std::optional<SameDisk> beside = outputOnDiskRead(scratch / "out", image, table);
    test::runProgram(*umount, {point.string()});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->sharedWith, std::filesystem::canonical(image).string());
    EXPECT_FALSE(beside.has_value());
}

} // namespace
} // namespace kelvane
