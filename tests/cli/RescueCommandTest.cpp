// `kelvane rescue` over disks built with the system's tools: every mail that exists whole
// anywhere on the disk comes back byte for byte among the whole ones, none of the junk a
// damaged copy holds is called whole, each mail is kept once, and every damaged mail carries
// its reason in the manifest.
#include "support/AddressBookBytes.h"
#include "support/ExtImage.h"
#include "support/FragmentedImage.h"
#include "support/RunProgram.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <unistd.h>

namespace kelvane {
namespace {

using test::filesIn;
using test::storeFolder;

class RescueCommandTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        inbox = test::storeMailbox("Inbox", 40, scratch);
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    struct Outcome {
        std::multiset<std::string> whole;
        std::multiset<std::string> damaged;
        std::string manifest;
        std::string summary; // what the command printed
    };

    // Runs the rescue and checks what holds on every disk: the whole mails are real mails,
    // none twice, and each damaged mail in the manifest says why.
    Outcome rescue(const std::vector<std::string>& originals) {
        Outcome outcome;
        const test::ProgramResult run = kelvane({"rescue", "--out", out.string()});
        EXPECT_EQ(run.exitStatus, 0) << run.err << run.out;
        outcome.whole = filesIn(out / "mails", ".eml");
        outcome.damaged = filesIn(out / "damaged" / "mails", ".eml");
        outcome.manifest = test::readWholeFile(out / "manifest.json");
        outcome.summary = run.out;
        const std::set<std::string> real(originals.begin(), originals.end());
        for (const std::string& mail : outcome.whole) {
            EXPECT_TRUE(real.contains(mail)) << "junk called whole:\n" << mail.substr(0, 300);
        }
        EXPECT_EQ(std::set<std::string>(outcome.whole.begin(), outcome.whole.end()).size(),
                  outcome.whole.size())
            << "a mail kept twice";
        const std::regex damagedWithoutReason(R"("verdict": "damaged", "reason": "")");
        std::size_t mailsListed = 0;
        for (std::size_t at = outcome.manifest.find("\"sha256\""); at != std::string::npos;
             at = outcome.manifest.find("\"sha256\"", at + 1)) {
            ++mailsListed;
        }
        EXPECT_EQ(mailsListed, outcome.whole.size() + outcome.damaged.size()) << run.out;
        EXPECT_FALSE(std::regex_search(outcome.manifest, damagedWithoutReason))
            << outcome.manifest.substr(0, 2000);
        return outcome;
    }

    std::size_t exactAmong(const std::vector<std::string>& mails,
                           const std::multiset<std::string>& found) {
        std::size_t exact = 0;
        for (const std::string& mail : mails) {
            exact += found.contains(mail) ? 1 : 0;
        }
        return exact;
    }

    test::TempDir scratch;
    std::filesystem::path image = scratch / "disk.img";
    std::filesystem::path out = scratch / "out";
    test::Mailbox inbox;
};

// A deleted mailbox stored in pieces on FAT32, then a new file written over part of the space
// it freed: FAT keeps no chain for a deleted file, so its copy through the file system holds
// the new file's bytes where mails were. Those are damaged; the sectors give what they can.
TEST_F(RescueCommandTest, aDeletedFragmentedMailboxPartlyOverwrittenGivesNoJunkAsWhole) {
    test::FragmentedImageRequest request;
    request.files = inbox.files;
    for (const test::ImageFile& file : inbox.files) {
        request.deleted.push_back(file.path);
    }
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;
    std::string later;
    for (int i = 0; i < 2000; ++i) {
        later += "A later file that reuses the freed clusters " + std::to_string(i) + "\r\n";
    }
    test::writeWholeFile(scratch / "later.txt", later);
    ASSERT_TRUE(test::runTool(
        "mcopy", {"-i", image.string(), (scratch / "later.txt").string(), "::/LATER.TXT"}, log))
        << log;

    const Outcome rescued = rescue(inbox.mails);
    EXPECT_GT(rescued.damaged.size(), 0u) << "the overwritten copy must show as damaged";
    const test::ProgramResult undelete =
        kelvane({"undelete", "--out", (scratch / "undelete").string()});
    const test::ProgramResult recover =
        kelvane({"recover", "mail", "--out", (scratch / "recover").string()});
    const std::size_t byUndelete =
        exactAmong(inbox.mails, filesIn(scratch / "undelete" / "mails", ".eml"));
    const std::size_t byRecover = exactAmong(inbox.mails, filesIn(scratch / "recover", ".eml"));
    const std::size_t byRescue = exactAmong(inbox.mails, rescued.whole);
    EXPECT_GE(byRescue, std::max(byUndelete, byRecover));
    std::cout << "FAT32 deleted, fragmented, partly reused: rescue " << byRescue << " whole, "
              << rescued.damaged.size() << " damaged; undelete " << byUndelete
              << " exact; recover mail " << byRecover << " exact; of " << inbox.mails.size()
              << '\n';
}

// A deleted NTFS mailbox stored in pieces, and a later file written over the space it freed:
// the message file's runs still name its clusters, some of which the later file holds now.
// Its mails in those clusters are damaged with that reason, never whole; the others are whole.
TEST_F(RescueCommandTest, anNtfsMailboxPartlyOverwrittenByALaterFileGivesNoJunkAsWhole) {
    test::FragmentedImageRequest request;
    request.files = inbox.files;
    for (const test::ImageFile& file : inbox.files) {
        request.deleted.push_back(file.path);
    }
    std::string log;
    bool cannotMount = false;
    if (!test::buildFragmentedNtfs(image, request, log, cannotMount)) {
        if (cannotMount) {
            GTEST_SKIP() << "this machine cannot mount an NTFS image through FUSE: " << log;
        }
        FAIL() << log;
    }
    test::TempDir point;
    if (!test::runTool("ntfs-3g", {image.string(), point.path().string()}, log)) {
        GTEST_SKIP() << "this machine cannot mount an NTFS image through FUSE: " << log;
    }
    std::string later;
    for (int i = 0; later.size() < (24U << 10); ++i) {
        later += "A later file over the freed clusters " + std::to_string(i) + "\r\n";
    }
    test::writeWholeFile(point / "later.txt", later);
    ASSERT_TRUE(test::unmountWhenIdle(point.path(), log)) << log;

    const Outcome rescued = rescue(inbox.mails);
    const test::ProgramResult undelete =
        kelvane({"undelete", "--out", (scratch / "undelete").string()});
    const std::size_t byUndelete =
        exactAmong(inbox.mails, filesIn(scratch / "undelete" / "mails", ".eml"));
    // The runs name the clusters the later file did not take: the mails there are proven.
    EXPECT_GT(exactAmong(inbox.mails, rescued.whole), 0u) << undelete.out;
    EXPECT_EQ(byUndelete, exactAmong(inbox.mails, rescued.whole)) << undelete.out;
    std::cout << "NTFS deleted, fragmented, partly overwritten: rescue "
              << exactAmong(inbox.mails, rescued.whole) << " whole, " << rescued.damaged.size()
              << " damaged; undelete " << byUndelete << " exact; of " << inbox.mails.size() << '\n';
}

// The partition table zeroed over an intact FAT32 and an intact NTFS file system: both are
// found by their boot records, listed, and read by the undelete and the rescue.
TEST_F(RescueCommandTest, aZeroedTableOverFat32AndNtfsStillGivesBothMailboxes) {
    for (const char* tool : {"mkntfs", "ntfscp"}) {
        if (!test::findTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    const test::Mailbox sent = test::storeMailbox("Sent", 6, scratch);
    test::FragmentedImageRequest request;
    request.files = inbox.files;
    std::string log;
    const std::filesystem::path fat = scratch / "fat.img";
    ASSERT_TRUE(test::buildFragmentedFat(fat, request, log)) << log;
    const std::filesystem::path ntfs = scratch / "ntfs.img";
    test::writeWholeFile(ntfs, "");
    std::filesystem::resize_file(ntfs, 16 << 20);
    const std::uint64_t ntfsSector = 2048 + 35 * 2048;
    ASSERT_TRUE(test::runTool(
        "mkntfs",
        {"-F", "-Q", "-q", "-T", "-s", "512", "-p", std::to_string(ntfsSector), ntfs.string()},
        log))
        << log;
    for (const test::ImageFile& file : sent.files) {
        if (file.path.ends_with(".imh") || file.path.ends_with(".imm")) {
            const std::string name = std::filesystem::path(file.path).filename().string();
            test::writeWholeFile(scratch / name, file.bytes);
            ASSERT_TRUE(test::runTool(
                "ntfscp", {"-f", ntfs.string(), (scratch / name).string(), "/" + name}, log))
                << log;
        }
    }
    std::string disk(2048 * 512, '\0'); // no table: the first sector is all zeros
    disk += test::readWholeFile(fat);
    disk.resize(ntfsSector * 512, '\0');
    disk += test::readWholeFile(ntfs);
    test::writeWholeFile(image, disk);

    const test::ProgramResult partitions = kelvane({"partitions"});
    EXPECT_NE(partitions.out.find("Found without a table ( FAT32 )  FAT32  2048"),
              std::string::npos)
        << partitions.out;
    EXPECT_NE(partitions.out.find("Found without a table ( NTFS )"), std::string::npos)
        << partitions.out;

    std::vector<std::string> all = inbox.mails;
    all.insert(all.end(), sent.mails.begin(), sent.mails.end());
    const Outcome rescued = rescue(all);
    EXPECT_EQ(exactAmong(inbox.mails, rescued.whole), inbox.mails.size());
    EXPECT_EQ(exactAmong(sent.mails, rescued.whole), sent.mails.size());
    EXPECT_NE(rescued.manifest.find("\"foundWithoutTable\": true"), std::string::npos);

    const test::ProgramResult undelete =
        kelvane({"undelete", "--out", (scratch / "undelete").string()});
    ASSERT_EQ(undelete.exitStatus, 0) << undelete.err;
    EXPECT_EQ(filesIn(scratch / "undelete" / "mails", ".eml").size(),
              inbox.mails.size() + sent.mails.size());
}

// A live mailbox and an older deleted copy of it: each mail is kept once, in the live store's
// folder, and the other places are named in the manifest.
TEST_F(RescueCommandTest, aLiveStoreAndItsDeletedOlderCopyKeepEachMailOnceInTheLiveFolder) {
    test::FragmentedImageRequest request;
    for (const test::ImageFile& file : inbox.files) {
        request.files.push_back(file);
        test::ImageFile old = file;
        old.path = "Old " + file.path;
        request.files.push_back(old);
        request.deleted.push_back(old.path);
    }
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;

    const Outcome rescued = rescue(inbox.mails);
    EXPECT_EQ(rescued.whole, std::multiset<std::string>(inbox.mails.begin(), inbox.mails.end()));
    const std::filesystem::path live = out / "mails" / "fat32-at-sector-0" / storeFolder / "Inbox";
    EXPECT_EQ(filesIn(live, ".eml").size(), inbox.mails.size());
    EXPECT_NE(rescued.manifest.find("\"source\": \"deleted file\""), std::string::npos);
    EXPECT_NE(rescued.manifest.find("\"folded\": " + std::to_string(inbox.mails.size())),
              std::string::npos)
        << rescued.manifest.substr(0, 600);
    // The whole mails, each once, are ready for a mail program too.
    EXPECT_NE(
        rescued.summary.find("(1 mbox(es) of " + std::to_string(inbox.mails.size()) + " mail(s)"),
        std::string::npos)
        << rescued.summary;
    // The attachments stay beside the mails they belong to.
    EXPECT_EQ(filesIn(live, ".txt").count("attached 3"), 1u);
}

// A mailbox deleted by the kernel from ext4, which clears the extents of the files: the file
// system no longer names their data, the sectors still hold it. The mails come back from the
// sectors, and the volume says so. Needs root and a system that lets a container mount.
TEST_F(RescueCommandTest, aMailboxTheKernelDeletedFromExt4ComesBackFromTheSectors) {
    const auto mount = test::findTool("mount");
    const auto umount = test::findTool("umount");
    if (::geteuid() != 0 || !mount || !umount || test::missingExtTool()) {
        GTEST_SKIP() << "a loop mount needs root, mount, umount and mkfs.ext4";
    }
    std::filesystem::create_directories(scratch / "empty");
    std::string log;
    ASSERT_TRUE(test::buildExtImage(image, scratch / "empty", 16, {}, log)) << log;
    const std::filesystem::path point = scratch / "mnt";
    std::filesystem::create_directories(point);
    const test::ProgramResult mounted =
        test::runProgram(*mount, {"-t", "ext4", "-o", "loop", image.string(), point.string()});
    if (mounted.exitStatus != 0) {
        GTEST_SKIP() << "this system refuses a loop mount: " << mounted.err;
    }
    for (const test::ImageFile& file : inbox.files) {
        if (file.path.ends_with(".imh") || file.path.ends_with(".imm")) {
            test::writeWholeFile(point / std::filesystem::path(file.path).filename(), file.bytes);
        }
    }
    test::runProgram(*umount, {point.string()});
    test::runProgram(*mount, {"-t", "ext4", "-o", "loop", image.string(), point.string()});
    std::filesystem::remove(point / "Inbox.imh");
    std::filesystem::remove(point / "Inbox.imm");
    const test::ProgramResult unmounted = test::runProgram(*umount, {point.string()});
    ASSERT_EQ(unmounted.exitStatus, 0) << unmounted.err;

    const Outcome rescued = rescue(inbox.mails);
    const std::size_t exact = exactAmong(inbox.mails, rescued.whole);
    EXPECT_GT(exact, 0u) << rescued.summary;
    EXPECT_NE(rescued.manifest.find("\"mailsOnlyFromSectors\": " + std::to_string(exact)),
              std::string::npos)
        << rescued.manifest.substr(0, 800);
    // The carved mails keep their mailbox: one folder for the one index they came from.
    std::vector<std::string> groups;
    for (const auto& entry : std::filesystem::directory_iterator(out / "mails" / "carved")) {
        groups.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups.front().starts_with("index-at-sector-")) << groups.front();
    EXPECT_EQ(filesIn(out / "mails" / "carved" / groups.front(), ".eml").size(), exact);
    const test::ProgramResult undelete =
        kelvane({"undelete", "--out", (scratch / "undelete").string()});
    const std::size_t byUndelete =
        exactAmong(inbox.mails, filesIn(scratch / "undelete" / "mails", ".eml"));
    std::cout << "ext4 deleted by the kernel: rescue " << exact << " whole, "
              << rescued.damaged.size() << " damaged; undelete " << byUndelete << " exact; of "
              << inbox.mails.size() << '\n';
}

} // namespace
} // namespace kelvane
