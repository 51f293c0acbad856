// `kelvane undelete` over ext4 images made by mke2fs from a folder tree and edited with
// debugfs: forged sizes and sparse files do not fill the output disk, outputs that cannot be
// written end the run with exit status 1, names from the disk reach the terminal escaped and
// reach JSON exactly.
#include "support/AddressBookBytes.h"
#include "support/ExtImage.h"
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvane {
namespace {

constexpr const char* volume = "ext4-at-sector-0";

std::string decodedBase64(std::string_view text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) {
            break; // '=' ends it
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

// The string values of every `"name": "..."` in a JSON text (no escapes inside them).
std::vector<std::string> jsonValues(const std::string& json, const std::string& name) {
    std::vector<std::string> values;
    const std::string key = "\"" + name + "\": \"";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        values.push_back(json.substr(start, json.find('"', start) - start));
    }
    return values;
}

class UndeleteTrustTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingExtTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        std::filesystem::create_directories(tree);
    }

    // A mailbox of `count` mails written as <folder>/<name>.imh and .imm in the tree.
    std::vector<std::string> mailbox(const std::string& folder, const std::string& name,
                                     int count) {
        test::MailboxBuilder builder;
        std::vector<std::string> mails;
        for (int i = 0; i < count; ++i) {
            test::MailText text;
            text.subject = name + " " + std::to_string(i);
            mails.push_back(test::mailText(text));
            builder.message(mails.back());
        }
        std::filesystem::create_directories(tree / folder);
        builder.write(tree / folder, name);
        return mails;
    }

    void buildImage(const std::vector<std::string>& requests = {}) {
        std::string log;
        ASSERT_TRUE(test::buildExtImage(image, tree, 8, requests, log)) << log;
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    std::uintmax_t bytesUnder(const std::filesystem::path& folder) {
        std::uintmax_t total = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            total += entry.is_regular_file() ? entry.file_size() : 0;
        }
        return total;
    }

    test::TempDir scratch;
    std::filesystem::path tree = scratch / "tree";
    std::filesystem::path image = scratch / "disk.img";
    std::filesystem::path out = scratch / "out";
};

// A size forged to a terabyte, a sparse message file of 2 GiB, one whose two blocks lie a
// gigabyte apart, and one whose blocks hold more than its index's one mail can be: each copy
// holds only what it can, is named damaged with the reason, and the real mailbox still comes
// back whole.
TEST_F(UndeleteTrustTest, aForgedOrSparseSizeDoesNotFillTheOutputDisk) {
    const std::vector<std::string> mails = mailbox("Store", "Inbox", 3);
    mailbox("Store", "Small", 1);
    {
        std::ofstream grown(tree / "Store" / "Small.imm", std::ios::binary | std::ios::app);
        grown << std::string(600000, 'x');
        std::ofstream sparse(tree / "Store" / "Empty.imm", std::ios::binary);
        sparse.seekp((2LL << 30) - 1);
        sparse.put('\0');
        std::ofstream apart(tree / "Store" / "Apart.imm", std::ios::binary);
        apart << "From: a@b\r\n\r\nfirst block\r\n";
        apart.seekp(1LL << 30);
        apart << "far away\r\n";
    }
    buildImage({"sif /Store/Inbox.imm size 1099511627776"});
    const test::ProgramResult json = kelvane({"--json", "undelete", "--out", out.string()});
    ASSERT_EQ(json.exitStatus, 0) << json.err << json.out;
    EXPECT_LT(bytesUnder(out), 20u << 20) << json.out;
    EXPECT_EQ(std::filesystem::file_size(out / "files" / volume / "Store" / "Small.imm"), 512000u);

    struct Row {
        const char* path;
        const char* reasonWords;
    };
    for (const Row& row : {Row{"Store/Inbox.imm", "but its blocks hold only"},
                           Row{"Store/Empty.imm", "but its blocks hold only 0 of them"},
                           Row{"Store/Apart.imm", "but its blocks hold only"},
                           Row{"Store/Small.imm", "more than its index's mails can hold"}}) {
        SCOPED_TRACE(row.path);
        const std::size_t entry = json.out.find("\"path\": \"" + std::string(row.path) + "\"");
        ASSERT_NE(entry, std::string::npos) << json.out;
        const std::string rest = json.out.substr(entry, 600);
        EXPECT_NE(rest.find("\"state\": \"damaged\""), std::string::npos) << rest;
        EXPECT_NE(rest.find(row.reasonWords), std::string::npos) << rest;
    }
    const std::filesystem::path inbox = out / "mails" / volume / "Store" / "Inbox";
    for (std::size_t i = 0; i < mails.size(); ++i) {
        EXPECT_EQ(test::readWholeFile(inbox / ("eml" + std::to_string(i) + ".eml")), mails[i]);
    }
}

// An output folder inside a loop mount of the image being read would land on the free space
// that holds the deleted files: refused, naming both, unless --allow-same-disk. Needs root and
// a system that lets a container mount.
TEST_F(UndeleteTrustTest, anOutputFolderOnALoopMountOfTheImageReadIsRefused) {
    const auto mount = test::findTool("mount");
    const auto umount = test::findTool("umount");
    if (::geteuid() != 0 || !mount || !umount) {
        GTEST_SKIP() << "a loop mount needs root, mount and umount";
    }
    mailbox("Store", "Inbox", 2);
    buildImage();
    const std::filesystem::path point = scratch / "mnt";
    std::filesystem::create_directories(point);
    const test::ProgramResult mounted =
        test::runProgram(*mount, {"-t", "ext4", "-o", "loop", image.string(), point.string()});
    if (mounted.exitStatus != 0) {
        GTEST_SKIP() << "this system refuses a loop mount: " << mounted.err;
    }
    const std::filesystem::path inside = point / "recovered";
    const test::ProgramResult refused = kelvane({"undelete", "--out", inside.string()});
    const test::ProgramResult raw = kelvane({"recover", "mail", "--out", inside.string()});
    const bool madeInside = std::filesystem::exists(inside);
    const test::ProgramResult allowed =
        kelvane({"undelete", "--out", inside.string(), "--allow-same-disk"});
    test::runProgram(*umount, {point.string()});

    for (const test::ProgramResult* result : {&refused, &raw}) {
        EXPECT_EQ(result->exitStatus, 1);
        EXPECT_NE(result->err.find(inside.string()), std::string::npos) << result->err;
        EXPECT_NE(result->err.find(std::filesystem::canonical(image).string()), std::string::npos)
            << result->err;
        EXPECT_NE(result->err.find("--allow-same-disk"), std::string::npos) << result->err;
    }
    EXPECT_FALSE(madeInside) << "nothing is written before the refusal";
    EXPECT_EQ(allowed.exitStatus, 0) << allowed.err;
}

// Outputs that the folder refuses: a link where a level of the results goes, a file where a
// folder goes. The run ends with status 1 naming the place; the report is still written.
TEST_F(UndeleteTrustTest, anOutputThatCannotBeWrittenEndsTheRunWithItsPathAndReason) {
    mailbox("Store", "Inbox", 2);
    buildImage();
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        std::string named;
    };
    const std::vector<Row> rows = {
        {"a link at out/files",
         [](const auto& folder) {
             std::filesystem::create_directory_symlink("/tmp", folder / "files");
         },
         "files"},
        {"a link at out/mails",
         [](const auto& folder) {
             std::filesystem::create_directory_symlink("/tmp", folder / "mails");
         },
         "mails"},
        {"a link deeper in out/mails",
         [](const auto& folder) {
             std::filesystem::create_directories(folder / "mails" / volume);
             std::filesystem::create_directory_symlink("/tmp", folder / "mails" / volume / "Store");
         },
         std::string("mails/") + volume + "/Store"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        row.spoil(out);
        const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_NE(result.err.find((out / row.named).string()), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("Report: "), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("(could not be written)"), std::string::npos) << result.out;
    }
}

// Folder and file names that would set the terminal's title, clear the screen or forge a
// line come out with their control characters replaced, on stdout and stderr alike.
TEST_F(UndeleteTrustTest, namesFromTheDiskReachTheTerminalEscaped) {
    const std::string hostile = "T\x1B]0;owned\x07\x1B[2J\nForged: line\xC2\x9B";
    mailbox(hostile, "Inbox", 1);
    std::filesystem::create_directories(tree / hostile);
    test::writeWholeFile(tree / hostile / "Lone.imh", "not an index");
    buildImage();
    // A link where the hostile folder's mails go (its level as the copies name it, C0
    // controls made '_'): the failure's message names it too.
    std::string level = hostile;
    for (char& c : level) {
        c = static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    std::filesystem::create_directories(out / "mails" / volume);
    std::filesystem::create_directory_symlink("/tmp", out / "mails" / volume / level);
    const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("T?]0;owned??[2J?Forged: line?"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("T_]0;owned__[2J_Forged: line?"), std::string::npos) << result.err;
    for (const std::string& text : {result.out, result.err}) {
        EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }
}

// A name of bytes that are no UTF-8 (FF FE): the JSON gives the path and, with its exact
// bytes, a path that exists.
TEST_F(UndeleteTrustTest, jsonGivesEveryOutputPathAsExactBytesWhenItIsNoUtf8) {
    mailbox("Store", "\xFF\xFE", 2);
    buildImage();
    const test::ProgramResult json = kelvane({"--json", "undelete", "--out", out.string()});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const std::vector<std::string> exact = jsonValues(json.out, "outputBytes");
    ASSERT_EQ(exact.size(), 2u) << json.out;
    for (const std::string& encoded : exact) {
        const std::string path = decodedBase64(encoded);
        EXPECT_NE(path.find("\xFF\xFE"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    for (const std::string& output : jsonValues(json.out, "output")) {
        if (output.find("Store") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(output)) << "the lossy form names no file";
        }
    }
}

// A mailbox 140 folders deep, past the depth where libtsk's walk stops, and one 250 deep.
TEST_F(UndeleteTrustTest, findsMailboxesBelowTheWalksDepthLimit) {
    std::string deep;
    for (int level = 1; level <= 250; ++level) {
        deep += (deep.empty() ? "" : "/") + std::string("d");
        if (level == 140 || level == 250) {
            mailbox(deep, "Inbox", 2);
        }
    }
    buildImage();
    const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Mails written: 4"), std::string::npos) << result.out;
}

// An ext volume that kept the FAT boot sector of an earlier format: libtsk alone cannot tell
// which it is and would give up on the volume; its superblock decides.
TEST_F(UndeleteTrustTest, aVolumeTwoReadersAcceptIsOpenedAsItsBootRecordsSuggest) {
    if (!test::findTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    mailbox("Store", "Inbox", 2);
    buildImage();
    const std::filesystem::path fat = scratch / "fat.img";
    test::writeWholeFile(fat, "");
    std::filesystem::resize_file(fat, 16 << 20);
    std::string log;
    ASSERT_TRUE(test::runTool("mkfs.fat", {"-F", "16", fat.string()}, log)) << log;
    std::string bytes = test::readWholeFile(image);
    bytes.replace(0, 512, test::readWholeFile(fat).substr(0, 512));
    test::writeWholeFile(image, bytes);

    const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Mails written: 2"), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::is_directory(out / "mails" / volume / "Store" / "Inbox"));
}

// Each listing says what it found: a cut address book is damaged, an empty one gets no empty
// listing, and every mailbox's folder numbers its mails from eml0.
TEST_F(UndeleteTrustTest, listingsSayOnlyWhatIsThere) {
    mailbox("A", "Inbox", 2);
    mailbox("B", "Sent", 3);
    const std::string book =
        test::addressBookFile({test::addressRecordBytes({{1, "Carol"}, {5, "c@x.net"}})});
    test::writeWholeFile(tree / "Whole.imb", book);
    test::writeWholeFile(tree / "Cut.imb", book.substr(0, book.size() - 100));
    test::writeWholeFile(tree / "Empty.imb", "");
    buildImage();
    const test::ProgramResult json = kelvane({"--json", "undelete", "--out", out.string()});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    for (const auto& [path, state] : std::vector<std::pair<std::string, std::string>>{
             {"Whole.imb", "intact"}, {"Cut.imb", "damaged"}, {"Empty.imb", "damaged"}}) {
        SCOPED_TRACE(path);
        const std::size_t entry = json.out.find("\"path\": \"" + path + "\"");
        ASSERT_NE(entry, std::string::npos) << json.out;
        EXPECT_NE(json.out.substr(entry, 300).find("\"state\": \"" + state + "\""),
                  std::string::npos)
            << json.out.substr(entry, 300);
    }
    EXPECT_TRUE(std::filesystem::exists(out / "contacts" / volume / "Whole" / "KVAddBook.txt"));
    EXPECT_FALSE(std::filesystem::exists(out / "contacts" / volume / "Empty"));
    for (const auto& [folder, count] :
         std::vector<std::pair<std::string, int>>{{"A/Inbox", 2}, {"B/Sent", 3}}) {
        for (int number = 0; number < count; ++number) {
            EXPECT_TRUE(std::filesystem::exists(out / "mails" / volume / folder /
                                                ("eml" + std::to_string(number) + ".eml")))
                << folder << " " << number;
        }
    }
}

// A FAT folder whose entry "LOOP" leads back to its own cluster: a walk goes round it lap
// after lap, each lap giving the same files a longer path. Each file is copied once.
TEST_F(UndeleteTrustTest, aFatDirectoryLoopCopiesEachFileOnce) {
    for (const char* tool : {"mkfs.fat", "mmd", "mcopy"}) {
        if (!test::findTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    mailbox("A", "Inbox", 2);
    test::writeWholeFile(image, "");
    std::filesystem::resize_file(image, 16 << 20);
    std::string log;
    const std::string drive = image.string();
    ASSERT_TRUE(test::runTool("mkfs.fat", {"-F", "16", drive}, log)) << log;
    ASSERT_TRUE(test::runTool("mmd", {"-i", drive, "::/A"}, log)) << log;
    for (const char* name : {"Inbox.imh", "Inbox.imm"}) {
        ASSERT_TRUE(test::runTool(
            "mcopy", {"-i", drive, (tree / "A" / name).string(), std::string("::/A/") + name}, log))
            << log;
    }
    // The boot sector's layout: where the root folder and the data clusters begin.
    std::string bytes = test::readWholeFile(image);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const std::size_t sectorBytes = u16(11);
    const std::size_t clusterSectors = static_cast<unsigned char>(bytes[13]);
    const std::size_t rootStart =
        (u16(14) + static_cast<unsigned char>(bytes[16]) * u16(22)) * sectorBytes;
    const std::size_t dataStart = rootStart + u16(17) * 32;
    const std::size_t entryA = bytes.find("A          \x10", rootStart);
    ASSERT_NE(entryA, std::string::npos);
    const std::size_t clusterA = u16(entryA + 26);
    const std::size_t folderA = dataStart + (clusterA - 2) * clusterSectors * sectorBytes;
    std::size_t freeEntry = folderA;
    while (bytes[freeEntry] != '\0') {
        freeEntry += 32;
    }
    std::string loop = "LOOP       \x10" + std::string(20, '\0');
    loop[26] = static_cast<char>(clusterA & 0xFF);
    loop[27] = static_cast<char>(clusterA >> 8);
    bytes.replace(freeEntry, 32, loop);
    test::writeWholeFile(image, bytes);

    const test::ProgramResult json = kelvane({"--json", "undelete", "--out", out.string()});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(jsonValues(json.out, "kind").size(), 2u) << json.out;
    EXPECT_EQ(jsonValues(json.out, "output").size(), 2u) << json.out;
}

// A live message file whose cluster chain is cut (its second cluster's link names a free
// cluster, or one past the volume): libtsk reads what the chain maps and gives no error, so
// the copy is named damaged with the chain's own reason, not "no reason given".
TEST_F(UndeleteTrustTest, aCutFatChainIsNamedWithItsReason) {
    for (const char* tool : {"mkfs.fat", "mcopy"}) {
        if (!test::findTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    mailbox("A", "Inbox", 40);
    const std::uint64_t messageBytes = std::filesystem::file_size(tree / "A" / "Inbox.imm");
    test::writeWholeFile(image, "");
    std::filesystem::resize_file(image, 16 << 20);
    std::string log;
    ASSERT_TRUE(test::runTool("mkfs.fat", {"-F", "16", "-s", "4", image.string()}, log)) << log;
    ASSERT_TRUE(test::runTool(
        "mcopy", {"-i", image.string(), (tree / "A" / "Inbox.imm").string(), "::/INBOX.IMM"}, log))
        << log;
    const std::string clean = test::readWholeFile(image);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(clean[at]) |
                                        static_cast<unsigned char>(clean[at + 1]) << 8);
    };
    const std::size_t sectorBytes = u16(11);
    const std::size_t fatStart = u16(14) * sectorBytes;
    const std::size_t fatBytes = u16(22) * sectorBytes;
    const std::size_t entry = clean.find("INBOX   IMM", fatStart + 2 * fatBytes);
    ASSERT_NE(entry, std::string::npos);
    const std::size_t second = u16(fatStart + 2 * u16(entry + 26));
    const std::uint64_t clusterBytes = 4 * sectorBytes;
    ASSERT_GT(messageBytes, 2 * clusterBytes) << "the message file must span three clusters";

    for (const std::uint16_t link : {std::uint16_t{0}, std::uint16_t{0xFF00}}) {
        SCOPED_TRACE("link " + std::to_string(link));
        std::string bytes = clean;
        for (const std::size_t fat : {fatStart, fatStart + fatBytes}) {
            bytes[fat + 2 * second] = static_cast<char>(link & 0xFF);
            bytes[fat + 2 * second + 1] = static_cast<char>(link >> 8);
        }
        test::writeWholeFile(image, bytes);
        std::filesystem::remove_all(out);
        const test::ProgramResult run = kelvane({"undelete", "--out", out.string()});
        EXPECT_NE(run.out.find("damaged: its chain of blocks ends after " +
                               std::to_string(2 * clusterBytes) + " of its " +
                               std::to_string(messageBytes) + " bytes"),
                  std::string::npos)
            << run.out << run.err;
        EXPECT_EQ(run.out.find("no reason given"), std::string::npos) << run.out;
    }
}

// Under --json every error is a JSON object on stdout too; a disk without a file system
// still gets its report and says so.
TEST_F(UndeleteTrustTest, underJsonEveryErrorIsAJsonObjectAndNoFileSystemIsSaid) {
    test::writeWholeFile(image, std::string(1 << 20, '\0'));
    const test::ProgramResult none = kelvane({"--json", "undelete", "--out", out.string()});
    EXPECT_EQ(none.exitStatus, 1);
    EXPECT_NE(none.out.find("\"noFileSystem\": true"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("\"error\": \"no file system"), std::string::npos) << none.out;
    const std::vector<std::string> report = jsonValues(none.out, "report");
    ASSERT_EQ(report.size(), 1u) << none.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(report.front())) << report.front();

    const test::ProgramResult missing =
        kelvane({"--json", "undelete", "--disk", "3", "--out", out.string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.out.find("{\"error\": \"disk 3 is not present"), std::string::npos)
        << missing.out;
    EXPECT_NE(missing.err.find("disk 3 is not present"), std::string::npos) << missing.err;
}

} // namespace
} // namespace kelvane
