// `kelvane undelete` over file system images built with the system's tools, whose free space
// lay in small holes, so that the mailbox written last is stored in many pieces and then
// deleted: the undelete brings every mail back byte for byte where the raw search cannot.
#include "support/AddressBookBytes.h"
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>
#include <set>

namespace kelvane {
namespace {

using test::filesIn;
using test::Mailbox;
using test::storeFolder;

// Runs the command line program on disk images whose files were deleted on purpose and compares
// what it writes with the mails known beforehand. The fixture's setup fills one request with two
// mailboxes, a broken index and an address book, and lists what to delete. A test turns that
// request into an image, then calls the shared checks for the undelete and, on images without a
// partition table, for the raw search. The image has to be in place before the program is run.
Mailbox mailbox(const std::string& name, int count, const test::TempDir& scratch) {
    return test::storeMailbox(name, count, scratch);
}

class UndeleteCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in the setup also keeps the test body from running, so no test goes on with an
        // empty request.
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        inbox = mailbox("Inbox", 60, scratch);
        sent = mailbox("Sent", 5, scratch);
        request.files = inbox.files;
        request.files.insert(request.files.end(), sent.files.begin(), sent.files.end());
        // An index that lost its signature before it was deleted.
        std::string brokenIndex = test::MailboxBuilder().withoutSignature().indexBytes();
        request.files.push_back({storeFolder + "/Trash.imh", brokenIndex});
        request.files.push_back(
            {"Identities/A1/Contacts.imb",
             test::addressBookFile({test::addressRecordBytes({{1, "Carol"}, {5, "c@x.net"}})})});
        // Everything but the sent mails is deleted.
        for (const test::ImageFile& file : request.files) {
            // The choice goes by path: a file with "/Sent" in it stays on the image, and the
            // others, broken index and address book included, are deleted.
            if (file.path.find("/Sent") == std::string::npos) {
                request.deleted.push_back(file.path);
            }
        }
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    // The raw search takes a message file to lie in one piece: on these images it gets some
    // of the mails wrong, which shows that the mailbox was indeed stored in pieces.
    void rawSearchMissesSomeMails() {
        // The raw search gets a folder of its own, so its mails don't mix with those of the
        // undelete.
        const test::ProgramResult raw =
            kelvane({"recover", "mail", "--out", (scratch / "raw").string()});
        ASSERT_EQ(raw.exitStatus, 0) << raw.err;
        const std::multiset<std::string> carved = filesIn(scratch / "raw", ".eml");
        std::size_t exact = 0;
        for (const std::string& mail : inbox.mails) {
            // A mail adds 1 at most, however many carved files equal it, so the sum can't exceed
            // the number of inbox mails.
            exact += carved.count(mail) > 0 ? 1 : 0;
        }
        EXPECT_GT(carved.size(), 0u) << "the raw search found nothing to compare with";
        // With 60 inbox mails, at most 59 may come back exact.
        EXPECT_LT(exact, inbox.mails.size());
    }

    // Runs the undelete and checks what every image of this fixture must give.
    void undeleteAndCheck(const std::string& volume) {
        const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
        // A failed ASSERT leaves this helper, not the test that called it, which goes on to its
        // next line.
        ASSERT_EQ(result.exitStatus, 0) << result.err << result.out;
        const std::filesystem::path mails = out / "mails" / volume / storeFolder;
        // Whole contents are compared as a multiset: names and order don't matter, but a lost,
        // altered or doubled mail fails.
        EXPECT_EQ(filesIn(mails / "Inbox", ".eml"),
                  std::multiset<std::string>(inbox.mails.begin(), inbox.mails.end()))
            << result.out;
        // These mails were never deleted; the undelete must deliver them as well.
        EXPECT_EQ(filesIn(mails / "Sent", ".eml"),
                  std::multiset<std::string>(sent.mails.begin(), sent.mails.end()));
        EXPECT_EQ(filesIn(mails / "Inbox", ".txt").count("attached 3"), 1u);
        EXPECT_NE(test::readWholeFile(out / "contacts" / volume / "Identities/A1/Contacts" /
                                      "KVAddBook.txt")
                      .find("Carol"),
                  std::string::npos);

        // This run comes after the exact comparisons above because it writes into the same folder,
        // where further copies would upset their counts.
        const test::ProgramResult json = kelvane({"--json", "undelete", "--out", out.string()});
        ASSERT_EQ(json.exitStatus, 0) << json.err;
        // Deleted and damaged are separate facts: the Sent file is intact and not deleted, while
        // the index without its signature is both deleted and damaged.
        for (const auto& [path, deleted, state] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {storeFolder + "/Inbox.imh", "true", "intact"},
                 {storeFolder + "/Inbox.imm", "true", "intact"},
                 {storeFolder + "/Sent.imm", "false", "intact"},
                 {storeFolder + "/Trash.imh", "true", "damaged"},
                 {"Identities/A1/Contacts.imb", "true", "intact"}}) {
            const std::size_t entry = json.out.find("\"path\": \"" + path + "\"");
            ASSERT_NE(entry, std::string::npos) << path << "\n" << json.out;
            // The fields are looked for within 200 characters of the path, so that a matching
            // value much further on can't stand in for this entry's own.
            const std::string rest = json.out.substr(entry, 200);
            EXPECT_NE(rest.find("\"deleted\": " + deleted), std::string::npos) << rest;
            EXPECT_NE(rest.find("\"state\": \"" + state + "\""), std::string::npos) << rest;
        }
        // A second run into the same folder replaces nothing: its copies take new names.
        EXPECT_TRUE(
            std::filesystem::exists(out / "files" / volume / storeFolder / "Inbox (2).imh"));
    }

    // Members are initialised in the order of their declaration, so this folder must stay ahead of
    // the two paths built from it.
    test::TempDir scratch;
    std::filesystem::path image = scratch / "disk.img";
    std::filesystem::path out = scratch / "out";
    Mailbox inbox;
    Mailbox sent;
    test::FragmentedImageRequest request;
};

TEST_F(UndeleteCommandTest, bringsBackAFragmentedDeletedMailboxExactlyFromFat32) {
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;
    undeleteAndCheck("fat32-at-sector-0");
    rawSearchMissesSomeMails();
}

TEST_F(UndeleteCommandTest, bringsBackAFragmentedDeletedMailboxExactlyFromNtfs) {
    std::string log;
    bool cannotMount = false;
    // The builder runs first and sets cannotMount, which is why the flag is tested second. A build
    // that failed for another reason isn't skipped but goes on to the log check.
    if (!test::buildFragmentedNtfs(image, request, log, cannotMount) && cannotMount) {
        GTEST_SKIP() << "this machine cannot mount an NTFS image through FUSE: " << log;
    }
    ASSERT_TRUE(log.empty()) << log;
    undeleteAndCheck("ntfs-at-sector-0");
    rawSearchMissesSomeMails();
}

TEST_F(UndeleteCommandTest, findsTheFileSystemOfAPartitionWholeDiskOrChosen) {
    std::string log;
    const std::filesystem::path fat = scratch / "fat.img";
    ASSERT_TRUE(test::buildFragmentedFat(fat, request, log)) << log;
    // The file system as the one partition of a disk, from sector 2048.
    std::string disk = std::string(2048 * 512, '\0') + test::readWholeFile(fat);
    // The image must exist before sfdisk runs, as the table is written into it. The 2048 * 512 =
    // 1048576 zero bytes ahead of the file system leave room for that, and 2048 must match the
    // start given in the table.
    test::writeWholeFile(image, disk);
    test::writeWholeFile(scratch / "table", "label: dos\nstart=2048, type=c\n");
    // The single quotes keep a path with blanks in one piece for the shell.
    ASSERT_EQ(
        std::system(("'" + test::findTool("sfdisk").value().string() + "' -q '" + image.string() +
                     "' < '" + (scratch / "table").string() + "' > /dev/null 2>&1")
                        .c_str()),
        0);
    // The empty choice passes no option and leaves the program to find the partition itself; both
    // rounds must give the same result.
    for (const std::vector<std::string>& choice :
         {std::vector<std::string>{}, std::vector<std::string>{"--partition", "1"}}) {
        std::vector<std::string> arguments{"undelete", "--out", out.string()};
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        const test::ProgramResult result = kelvane(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The folder name carries the sector where the file system starts on the disk, 2048 here
        // against 0 in the tests without a partition table; 60 is the size of the inbox.
        EXPECT_NE(result.out.find("60 mail(s) in " +
                                  (out / "mails" / "fat32-at-sector-2048" / storeFolder).string()),
                  std::string::npos)
            << result.out;
        // Clearing the folder lets the second round start afresh instead of beside the first
        // round's files.
        std::filesystem::remove_all(out);
    }
}

TEST_F(UndeleteCommandTest, aDiskWithoutAFileSystemSaysSoAndPointsToTheRawSearch) {
    // 4 << 20 is 4194304 zero bytes, written in place of an image built from the request.
    test::writeWholeFile(image, std::string(4 << 20, '\0'));
    const test::ProgramResult result = kelvane({"undelete", "--out", out.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("no file system"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("recover mail"), std::string::npos) << result.err;
}

} // namespace
} // namespace kelvane
