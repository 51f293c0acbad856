/*
 * Runs the disks and partitions commands on image files and compares their tables, JSON and error
 * lines, mostly word for word. The fixture writes a small partitioned image that many tests list
 * as it is; others build split, VMDK or VHD images, or have the system's tools make one. Listing
 * is lenient: a disk that is refused or cut short still gets its row, with the reason in a note on
 * standard error. Reading the partitions of an unreadable disk is strict and fails with status 1.
 */
#include "support/ContainerImages.h"
#include "support/FakeDevices.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {
namespace {

// One cylinder of 255 heads and 63 sectors per track: 16065 sectors of 512 bytes, or 8225280
// bytes.
constexpr std::uint64_t cylinderBytes = 255ULL * 63 * 512;

// Each test gets a fresh home, an image written by the constructor and a settings store path.
// Running setup is left to the test, since one of them checks the program without it.
class DisksCommandTest : public testing::Test {
protected:
    DisksCommandTest() {
        // A disk of two whole cylinders and a bit: a FAT32 partition at sector 63 and an NTFS
        // one behind it.
        std::string bytes(2 * cylinderBytes + 4096, '\0');
        // Writes one 16-byte entry of the partition table at byte 446: the type at offset 4, the
        // first sector at 8 and the sector count at 12, both low byte first. A first sector of
        // 16065, which is 0x3EC1, becomes the bytes C1 3E 00 00.
        const auto entry = [&](int index, char type, std::uint32_t first, std::uint32_t count) {
            const std::size_t at = 446 + static_cast<std::size_t>(index) * 16;
            bytes[at + 4] = type;
            for (int i = 0; i < 4; ++i) {
                bytes[at + 8 + static_cast<std::size_t>(i)] = static_cast<char>(first >> (8 * i));
                bytes[at + 12 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
            }
        };
        // The first partition covers sectors 63 up to 16065, where the second begins. That one
        // ends at 32130, the end of the second whole cylinder, which leaves 8 sectors of the image
        // behind it.
        entry(0, 0x0C, 63, 16002);
        entry(1, 0x07, 16065, 16065);
        // The signature that closes a master boot record; a sector without it does not count as a
        // partition table.
        bytes[510] = static_cast<char>(0x55);
        bytes[511] = static_cast<char>(0xAA);
        test::writeWholeFile(image, bytes);
    }

    // Runs the program, or with runAs a wrapper command that starts it. The first word of runAs
    // becomes the program to start, and its other words go before the path of kelvane and
    // kelvane's own arguments.
    test::ProgramResult kelvane(std::vector<std::string> arguments,
                                std::vector<std::string> runAs = {}) {
        arguments.insert(arguments.begin(), {"--registry", registryFile.string()});
        std::filesystem::path program = cliProgram;
        if (!runAs.empty()) {
            // Inserting at the front builds the list backwards, so the program's path goes in
            // first and the wrapper's options then land before it.
            arguments.insert(arguments.begin(), program.string());
            arguments.insert(arguments.begin(), runAs.begin() + 1, runAs.end());
            program = runAs.front();
        }
        return test::runProgram(program, arguments,
                                {{"HOME", home.path().string()},
                                 {"XDG_DATA_HOME", ""},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"KELVANE_IMAGES", ""}});
    }
    // An ASSERT returns only from the function it stands in, so a failed setup is recorded but the
    // calling test carries on.
    void setup(std::vector<std::string> runAs = {}) {
        const auto result =
            kelvane({"setup", "--install-folder", (home / "install").string()}, runAs);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    // The paths below are built from home, so it must stay the first member. The constructor's
    // body runs after all of them are set and can write the image.
    test::TempDir home;
    std::filesystem::path registryFile = home / "registry.sqlite";
    std::filesystem::path image = home / "disk.img";
    // A member rather than a constant, so that a test can point the helper at another copy of the
    // program.
    std::filesystem::path cliProgram = KELVANE_CLI_PATH;
};

// No set-up first: discovery finds its helper beside the program, and the per-user install
// folder is made on first use.
TEST_F(DisksCommandTest, disksListsTheImages) {
    const test::ProgramResult json = kelvane({"--image", image.string(), "--json", "disks"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    // The size counts all 16454656 bytes, but the cylinders count whole ones only: the last 4096
    // bytes do not make a third.
    EXPECT_EQ(json.out, "[{\"number\": 0, \"label\": \"Disk0\", \"path\": \"" + image.string() +
                            "\", \"format\": \"raw\", \"sizeBytes\": " +
                            std::to_string(2 * cylinderBytes + 4096) +
                            ", \"cylinders\": 2, \"heads\": 255, \"sectorsPerTrack\": 63, "
                            "\"model\": \"disk.img\", \"mediaType\": \"Image file\"}]\n");

    const test::ProgramResult table = kelvane({"--image", image.string(), "disks"});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    const std::string path = image.string();
    // The Path column is as wide as the longest path, so the header needs the path's length less
    // the four letters of "Path" in blanks.
    const std::string pad(path.size() - 4, ' ');
    EXPECT_EQ(table.out,
              "Disk   Path  " + pad +
                  "Format  Size   Cylinders  Heads  Sectors/track  Model     Media type\n"
                  "Disk0  " +
                  path +
                  "  raw     15 MB  2          255    63             disk.img  Image file\n");
    EXPECT_EQ(table.err, "");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local" / "share" / "kelvane"));
}

// A path longer than a setting holds, with ':' in it, is a disk like any other.
TEST_F(DisksCommandTest, disksListsImagesWhateverTheirPath) {
    setup();
    // Two long folder names instead of one, because common file systems limit a single name to 255
    // bytes.
    const auto folder = home / std::string(200, 'd') / "x:y" / std::string(150, 'e');
    std::filesystem::create_directories(folder);
    const auto odd = folder / "disk:1.img";
    std::filesystem::copy_file(image, odd);
    const test::ProgramResult result =
        kelvane({"--image", image.string(), "--image", odd.string(), "disks"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Disk0"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Disk1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(odd.string()), std::string::npos) << result.out;
}

TEST_F(DisksCommandTest, partitionsPrintsRecordsAndTheCompleteDisk) {
    setup();
    const test::ProgramResult json = kelvane({"--image", image.string(), "--json", "partitions"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    // The limit sector is the first one after the partition: 63 + 16002 = 16065. The size is cut
    // to whole megabytes, so 8193024 bytes, about 7.8 MB, read as 7 MB.
    EXPECT_EQ(json.out,
              "[{\"number\": 1, \"label\": \"Partition - 1 ( FAT32 )\", \"type\": \"FAT32\", "
              "\"firstSector\": 63, \"limitSector\": 16065, \"endsPastDisk\": false, \"sizeRow\": "
              "\"Partition Size : 7 MB\"}, "
              "{\"number\": 2, \"label\": \"Partition - 2 ( NTFS )\", \"type\": \"NTFS\", "
              "\"firstSector\": 16065, \"limitSector\": 32130, \"endsPastDisk\": false, "
              "\"sizeRow\": \"Partition Size : 7 "
              "MB\"}]\n");

    const test::ProgramResult table =
        kelvane({"--image", image.string(), "partitions", "--disk", "0"});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    // The table ends with a row for the whole disk, which has no number and does not appear in the
    // JSON. Its limit is 32138: two cylinders of 16065 sectors and the 8 sectors behind them.
    EXPECT_EQ(table.out,
              "Number  Label                    Type   First sector  Limit sector  Size\n"
              "1       Partition - 1 ( FAT32 )  FAT32  63            16065         7 MB\n"
              "2       Partition - 2 ( NTFS )   NTFS   16065         32130         7 MB\n"
              "-       Complete Disk            -      0             32138         15 MB\n");
}

TEST_F(DisksCommandTest, failuresSayWhatIsWrong) {
    // One failing call and what it must give. A row without an error text skips the exact
    // comparison but must still print a single line.
    struct FailureCase {
        std::string name;
        bool setUp;
        std::vector<std::string> call;
        int exitStatus;
        std::string err;
    };
    // A disk that is merely absent is a failed command with status 1, while a number beyond the
    // allowed range is a wrong call with status 2.
    const std::vector<FailureCase> rows = {
        {"disk not present",
         true,
         {"--image", image.string(), "partitions", "--disk", "3"},
         1,
         "kelvane: disk 3 is not present (disks: 0)\n"},
        {"disk number out of range", true, {"partitions", "--disk", "26"}, 2, ""},
    };
    // What cannot stand for a disk is refused at once by every command that reads disks.
    const auto fifo = home / "fifo.img";
    // Opening a FIFO for reading normally blocks until a writer comes, so a program that did not
    // look at the file type first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::writeWholeFile(home / "empty.img", "");
    std::vector<FailureCase> imageRows;
    for (const auto& [file, reason] :
         {std::pair{fifo, std::string(" is not a regular file or a block device")},
          std::pair{home / "empty.img", std::string(" is empty")},
          std::pair{home.path(), std::string(" is a directory")}}) {
        // Three bad images times three commands give nine rows, all expecting the same wording, so
        // a command with a check of its own would stand out.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"disks"}, std::vector<std::string>{"partitions"},
              std::vector<std::string>{"recover", "mail", "--out", (home / "out").string()}}) {
            std::vector<std::string> call = {"--image", file.string()};
            call.insert(call.end(), command.begin(), command.end());
            imageRows.push_back({file.filename().string() + " " + command.front(), true, call, 1,
                                 "kelvane: disk image " + file.string() + reason + "\n"});
        }
    }
    // The loop keeps the vector returned by the lambda alive until it ends, so the references into
    // it stay valid.
    for (const FailureCase& row : [&] {
             std::vector<FailureCase> all = rows;
             all.insert(all.end(), imageRows.begin(), imageRows.end());
             return all;
         }()) {
        SCOPED_TRACE(row.name);
        if (row.setUp) {
            setup();
        }
        const test::ProgramResult result = kelvane(row.call);
        EXPECT_EQ(result.exitStatus, row.exitStatus);
        EXPECT_EQ(result.out, "");
        if (!row.err.empty()) {
            EXPECT_EQ(result.err, row.err);
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// The cells of a table's row, columns being two blanks apart or more.
std::vector<std::string> tableCells(const std::string& table, std::size_t rowNumber) {
    std::istringstream lines(table);
    std::string line;
    // Reads one line more than rowNumber, because row 0 is the header.
    for (std::size_t i = 0; i <= rowNumber; ++i) {
        std::getline(lines, line);
    }
    std::vector<std::string> cells;
    for (std::size_t at = 0; at < line.size();) {
        // A single blank belongs to the cell, so "15 MB" stays whole.
        const std::size_t gap = line.find("  ", at);
        // In the last cell gap is npos, and the huge length that results is cut by substr at the
        // end of the line.
        cells.push_back(line.substr(at, gap - at));
        // Trailing blanks make find_first_not_of return npos, which also ends the loop, so they
        // add no empty cell.
        at = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
    }
    return cells;
}

// A partition table of one FAT32 partition of 2000 sectors at sector 63, in a sector.
std::string oneFatPartitionTable() {
    std::string sector(512, '\0');
    sector[446 + 4] = 0x0C;
    // 63 fits into the lowest byte, and the other three are already zero.
    sector[446 + 8] = 63;
    // 2000 is 0x07D0, so D0 goes into the first byte and 07 into the second.
    sector[446 + 12] = static_cast<char>(2000 & 0xFF);
    sector[446 + 13] = static_cast<char>(2000 >> 8);
    sector[510] = static_cast<char>(0x55);
    sector[511] = static_cast<char>(0xAA);
    return sector;
}

// An image that is refused, or read short of what it says, is neither a silent "0 MB" nor a
// disk of a size it cannot hold: `disks` names the reason in a note.
TEST_F(DisksCommandTest, anImageRefusedOrReadShortIsNamedInANote) {
    constexpr std::uint64_t MiB = 1 << 20;
    const std::string table = oneFatPartitionTable();
    // One sector of partition table and filler up to exactly 1 MiB, so a full piece of a split
    // image is 1048576 bytes.
    const std::string mebibyte = table + std::string(MiB - 512, 'm');
    // The files to write and what disks must say of them. A {} in the note stands for the image's
    // full path, which is known only once the temporary folder exists.
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files; // the first is the image
        std::string sizeCell;
        std::string sizeJson;
        std::string note;
    };
    // The missing piece ends the image after disk.001, at 1048576 bytes, although disk.003 is
    // there. The short piece still counts, giving 1048576 + 524288 = 1572864 bytes, which the
    // table cuts to 1 MB. The VHD claims 2^63 - 512 bytes and is read as 2097152. The refused VMDK
    // has no size at all: a dash in the table and null in the JSON.
    const std::vector<Row> rows = {
        {"a VMDK naming a file elsewhere",
         {{"disk.vmdk", "# Disk DescriptorFile\nversion=1\ncreateType=\"monolithicFlat\"\n"
                        "RW 8 FLAT \"/etc/passwd\" 0\n"}},
         "-",
         "null",
         "cannot be read: the VMDK image {} names an extent file outside its folder "
         "(/etc/passwd)"},
        {"a split image whose second piece is missing",
         {{"disk.001", mebibyte}, {"disk.003", mebibyte}},
         "1 MB",
         "1048576",
         "piece disk.002 of the split image is missing while disk.003 is there; the image is "
         "read up to the piece before it (1048576 bytes)"},
        {"a split image with a short piece before the last",
         {{"disk.001", mebibyte}, {"disk.002", std::string(MiB / 2, 'h')}, {"disk.003", mebibyte}},
         "1 MB",
         "1572864",
         "piece disk.002 of the split image is shorter than the first (524288 of 1048576 "
         "bytes); the image is read up to its end (1572864 bytes)"},
        {"a 2 MiB VHD claiming 2^63 bytes",
         {{"disk.vhd",
           test::dynamicVhdBytes({(std::uint64_t{1} << 63) - 512, 1, 2 * MiB, {{0, table}}})}},
         "2 MB",
         "2097152",
         "the VHD image claims 9223372036854775296 bytes, more than it can hold; it is read as "
         "its first 2097152 bytes"},
    };
    setup();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is named after the row's first file, so both split images use the same one
        // and it is not cleared in between. The row that lacks disk.002 must therefore stay ahead
        // of the row that writes it.
        const std::filesystem::path folder = home / row.files.front().first;
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : row.files) {
            test::writeWholeFile(folder / name, bytes);
        }
        const std::filesystem::path first = folder / row.files.front().first;
        const test::ProgramResult listed = kelvane({"--image", first.string(), "disks"});
        // Even a refused image leaves the status at 0, since the listing itself worked.
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        // Cell 3 is the size, after the disk, path and format; row 1 is the first below the
        // header.
        EXPECT_EQ(tableCells(listed.out, 1).at(3), row.sizeCell) << listed.out;
        std::string note = row.note;
        if (const std::size_t path = note.find("{}"); path != std::string::npos) {
            note.replace(path, 2, first.string());
        }
        // A refused image reads on as a sentence, "Disk0 (path) cannot be read", while a shortened
        // one has a colon before its note.
        EXPECT_EQ(listed.err, "kelvane: note: Disk0 (" + first.string() + ")" +
                                  (row.sizeCell == "-" ? " " : ": ") + note + "\n");
        const test::ProgramResult json = kelvane({"--image", first.string(), "--json", "disks"});
        // The comma is part of the search so that a longer number beginning with the same digits
        // does not match.
        EXPECT_NE(json.out.find("\"sizeBytes\": " + row.sizeJson + ","), std::string::npos)
            << json.out;
    }
}

// A VHD that claims 2^63 bytes is partitioned as the 2 MiB it holds: its one partition and the
// complete disk, nothing found far past its end.
TEST_F(DisksCommandTest, partitionsOfAVhdClaimingMoreThanItHoldsEndAtWhatItHolds) {
    const std::filesystem::path vhd = home / "lying.vhd";
    test::writeWholeFile(
        vhd, test::dynamicVhdBytes(
                 {(std::uint64_t{1} << 63) - 512, 1, 1 << 21, {{0, oneFatPartitionTable()}}}));
    setup();
    const test::ProgramResult result = kelvane({"--image", vhd.string(), "partitions"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The partition ends at 63 + 2000 = 2063 and the disk at 2097152 / 512 = 4096 sectors. The
    // 2000 sectors are 1024000 bytes, slightly under a mebibyte, yet are shown as 1 MB and not 0.
    EXPECT_EQ(result.out,
              "Number  Label                    Type   First sector  Limit sector  Size\n"
              "1       Partition - 1 ( FAT32 )  FAT32  63            2063          1 MB\n"
              "-       Complete Disk            -      0             4096          2 MB\n");
    // The same note as in the disks listing, but without the disk's label and path in front.
    EXPECT_EQ(result.err, "kelvane: note: the VHD image claims 9223372036854775296 bytes, more "
                          "than it can hold; it is read as its first 2097152 bytes\n");
}

// A program copied away from its tree has no helpers beside it, and says where it looked.
TEST_F(DisksCommandTest, missingWmiProbeIsReported) {
    setup();
    // From bin/kelvane the program looks for its helpers in libexec/kelvane beside bin, so this
    // place decides the folder named in the message.
    const std::filesystem::path alone = home / "bin" / "kelvane";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(KELVANE_CLI_PATH, alone);
    // Changed only after setup, which still ran with the program in its own tree.
    cliProgram = alone;
    const test::ProgramResult result = kelvane({"--image", image.string(), "disks"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "kelvane: the helper program WmiProbe is missing from " +
                              (home / "libexec" / "kelvane").string() +
                              " (it is installed there with kelvane)\n");
}

TEST_F(DisksCommandTest, unreadableDiskIsListedAndItsPartitionsRefusedWithTheReason) {
    // Root reads everything: run as nobody where we can, as ourselves otherwise.
    std::vector<std::string> runAs;
    if (::geteuid() == 0) {
        const std::filesystem::path setpriv = "/usr/bin/setpriv";
        if (!std::filesystem::exists(setpriv)) {
            GTEST_SKIP() << "running as root without setpriv to drop the permission";
        }
        // 65534 is the usual number of the user nobody. Clearing the supplementary groups matters
        // too, since root's groups could still grant access.
        runAs = {setpriv.string(), "--reuid=65534", "--regid=65534", "--clear-groups"};
        // The dropped user has to create the settings store and the install folder in here.
        std::filesystem::permissions(home.path(), std::filesystem::perms::all);
    }
    // Runs as the same user as the later calls, so that the store it creates can be opened by
    // them.
    setup(runAs);
    // Mode 0 shuts out the file's owner as well, so the test also holds when it runs as an
    // ordinary user.
    ASSERT_EQ(::chmod(image.c_str(), 0), 0);

    const test::ProgramResult disks = kelvane({"--image", image.string(), "disks"}, runAs);
    // One unreadable disk does not fail the listing: it keeps its row and the reason goes to
    // standard error.
    EXPECT_EQ(disks.exitStatus, 0) << disks.err;
    EXPECT_NE(disks.out.find("Disk0"), std::string::npos);
    EXPECT_NE(disks.err.find("no read permission on " + image.string()), std::string::npos)
        << disks.err;

    const test::ProgramResult partitions =
        kelvane({"--image", image.string(), "partitions"}, runAs);
    // Here the disk's content is what was asked for, so the same lack of permission is a failure.
    EXPECT_EQ(partitions.exitStatus, 1);
    EXPECT_EQ(partitions.err, "kelvane: cannot read " + image.string() +
                                  ": Permission denied (reading a disk needs read permission: "
                                  "run as root or as a member of the disk group)\n");
}

TEST_F(DisksCommandTest, partitionsMatchMmlsOnAnImageMadeByTheSystemTools) {
    if (const auto missing = test::missingImageTool()) {
        GTEST_SKIP() << *missing << " is not installed (make deps installs it)";
    }
    std::string log;
    // Built at the path of the fixture's own image, so the calls below need no other name.
    ASSERT_TRUE(test::buildToolImage(image, log)) << log;
    setup();
    const test::ProgramResult result = kelvane({"--image", image.string(), "--json", "partitions"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::string expected = "[";
    // The names expected in table order for the partitions that are kept. The sectors come from
    // mmls, but these names have to be changed together with the layout of the tool image.
    const std::vector<std::string> typeNames = {"FAT16", "NTFS", "FAT32"};
    std::size_t number = 0;
    for (const test::MmlsPartition& partition : test::mmlsPartitions(image)) {
        // Skipped before number is raised, so a partition left out does not use up a number, just
        // as in the program's output.
        if (partition.description.find("(0x83)") != std::string::npos) {
            continue; // no file system of ours: left out
        }
        // Guards the index below if the image has more partitions than names.
        ASSERT_LT(number, typeNames.size());
        // The index counts from 0 and the label from 1: after this line number is already the one
        // to print.
        const std::string type = typeNames[number++];
        const std::string label = "Partition - " + std::to_string(number) + " ( " + type + " )";
        const std::uint64_t megabytes = partition.length * 512 / 1048576;
        expected += std::string(number > 1 ? ", " : "") + "{\"number\": " + std::to_string(number) +
                    ", \"label\": \"" + label + "\", \"type\": \"" + type +
                    "\", \"firstSector\": " + std::to_string(partition.start) +
                    ", \"limitSector\": " + std::to_string(partition.start + partition.length) +
                    ", \"endsPastDisk\": false, \"sizeRow\": \"Partition Size : " +
                    std::to_string(megabytes) + " MB\"}";
    }
    // Makes sure that mmls reported all three partitions; otherwise a shorter list on both sides
    // could still match.
    EXPECT_EQ(number, typeNames.size());
    EXPECT_EQ(result.out, expected + "]\n");
}

} // namespace
} // namespace kelvane
