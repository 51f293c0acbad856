// The undelete over ext4 volumes made by mke2fs from a folder tree: a live file's holes (blocks
// of zeros the tool leaves unwritten) and a file with two names (a hard link) come back as the
// volume holds them.
#include "support/ExtImage.h"
#include "support/FakeDevices.h"
#include "support/MailboxBuilder.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/TempDir.h"
#include "undelete/Undelete.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

class QuietObserver final : public UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

std::string mailAbout(const std::string& subject) {
    test::MailText text;
    text.subject = subject;
    return test::mailText(text);
}

class ExtVolumeTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingExtTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        fs::create_directories(tree);
    }

    // A fresh image of the tree, edited by `requests`, read into a fresh output folder.
    UndeleteResult undelete(const std::vector<std::string>& requests = {}) {
        std::string log;
        EXPECT_TRUE(test::buildExtImage(scratch / "disk.img", tree, 8, requests, log)) << log;
        test::FakeDeviceTransport devices;
        const std::vector<std::byte> bytes = test::imageBytes(scratch / "disk.img");
        devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
        MissingBiosSectorLibrary bios;
        SectorReader reader(PlatformKind::NT, devices, bios);
        QuietObserver observer;
        fs::remove_all(out);
        fs::create_directories(out);
        return undeleteStoreFiles({"\\\\.\\PhysicalDrive0", {0, bytes.size() / 512}, out}, reader,
                                  observer);
    }

    static const FoundFile* fileAt(const UndeleteResult& result, std::string_view path) {
        for (const FoundFile& file : result.files) {
            if (file.path == path) {
                return &file;
            }
        }
        return nullptr;
    }

    test::TempDir scratch;
    fs::path tree = scratch / "tree";
    fs::path out = scratch / "out";
};

// A message file with 5000 bytes of zeros between its mails and its last bytes: mke2fs stores
// their whole blocks as a hole, which libtsk reads as a gap in the extents. Live, the hole
// is the file's own zeros; deleted, its extents are no longer the file system's word.
TEST_F(ExtVolumeTest, aHoleInALiveFileIsPartOfAWholeCopyButNotInADeletedOne) {
    test::MailboxBuilder builder;
    const std::vector<std::string> mails = {mailAbout("Before the hole"), mailAbout("Second")};
    for (const std::string& mail : mails) {
        builder.message(mail);
    }
    builder.looseBytes(std::string(5000, '\0') + "X-After-The-Hole: yes\r\n");
    fs::create_directories(tree / "Store");
    const test::MailboxFiles files = builder.write(tree / "Store", "Inbox");
    const std::string original = test::readWholeFile(files.messages);

    struct Row {
        const char* name;
        std::vector<std::string> requests;
        FileState state;
        FileProblemKind problem;
    };
    for (const Row& row : {Row{"live", {}, FileState::Intact, FileProblemKind::None},
                           Row{"deleted",
                               {"rm /Store/Inbox.imm"},
                               FileState::Damaged,
                               FileProblemKind::PartlyUnmapped}}) {
        SCOPED_TRACE(row.name);
        const UndeleteResult result = undelete(row.requests);
        const FoundFile* messages = fileAt(result, "Store/Inbox.imm");
        ASSERT_NE(messages, nullptr);
        EXPECT_EQ(messages->deleted, !row.requests.empty());
        EXPECT_EQ(messages->state, row.state) << static_cast<int>(messages->problem.kind);
        EXPECT_EQ(messages->problem.kind, row.problem);
        EXPECT_EQ(test::readWholeFile(messages->outputPath), original);
        ASSERT_EQ(result.mailboxes.size(), 1u);
        EXPECT_EQ(result.mailboxes.front().wholeCopies, row.state == FileState::Intact);
        EXPECT_EQ(result.mailboxes.front().mails.size(), mails.size());
    }
}

// Two IncrediMail 2 stores and two mailboxes whose message files are one file under two names:
// each store and each mailbox gets its copy and every mail of it.
TEST_F(ExtVolumeTest, aFileWithTwoNamesIsCopiedForEachFolderThatHoldsIt) {
    const std::string first = mailAbout("First"), second = mailAbout("Second");
    const std::string sql = std::string(test::storeSchemaSql) +
                            "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
                            "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 2);"
                            "INSERT INTO Headers VALUES(10, 2, 'First', 0, 0, " +
                            std::to_string(first.size()) + ", 0, 'a');" +
                            "INSERT INTO Headers VALUES(11, 2, 'Second', 0, " +
                            std::to_string(first.size()) + ", " + std::to_string(second.size()) +
                            ", 0, 'a');";
    for (const char* store : {"StoreA", "StoreB"}) {
        fs::create_directories(tree / store);
        test::writeDatabase(tree / store / "Containers.db", sql);
    }
    test::writeWholeFile(tree / "StoreA" / "Inbox.imm", first + second);
    fs::create_hard_link(tree / "StoreA" / "Inbox.imm", tree / "StoreB" / "Inbox.imm");
    test::MailboxBuilder builder;
    builder.message(first).message(second);
    for (const char* folder : {"MailA", "MailB"}) {
        fs::create_directories(tree / folder);
    }
    builder.write(tree / "MailA", "Inbox");
    builder.write(tree / "MailB", "Inbox");
    fs::remove(tree / "MailB" / "Inbox.imm");
    fs::create_hard_link(tree / "MailA" / "Inbox.imm", tree / "MailB" / "Inbox.imm");

    const UndeleteResult result = undelete();
    for (const char* path :
         {"StoreA/Inbox.imm", "StoreB/Inbox.imm", "MailA/Inbox.imm", "MailB/Inbox.imm"}) {
        SCOPED_TRACE(path);
        const FoundFile* file = fileAt(result, path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->state, FileState::Intact);
        EXPECT_EQ(test::readWholeFile(file->outputPath), first + second);
    }
    ASSERT_EQ(result.stores.size(), 2u);
    for (const RepairedStore& store : result.stores) {
        SCOPED_TRACE(result.files.at(store.database).path);
        EXPECT_EQ(store.mails, 2u);
        EXPECT_TRUE(store.notes.empty());
    }
    std::size_t mailboxMails = 0;
    for (const RepairedMailbox& mailbox : result.mailboxes) {
        if (mailbox.container.empty()) {
            EXPECT_TRUE(mailbox.problem.isNone()) << result.files.at(mailbox.indexFile).path;
            mailboxMails += mailbox.mails.size();
        }
    }
    EXPECT_EQ(mailboxMails, 4u);
}

} // namespace
} // namespace kelvane
