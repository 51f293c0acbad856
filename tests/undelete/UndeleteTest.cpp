// The undelete engine over a FAT32 image held in memory, so that sectors can fail and the run
// can be stopped: what it reads is accounted for, and what it writes is complete.
#include "undelete/Undelete.h"

#include "support/FakeDevices.h"
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <functional>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Satisfies the observer parameter of undeleteStoreFiles and drops each progress report, since
// these tests judge a run by its result and by the files it wrote.
class QuietObserver final : public UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

// SetUp prepares one image with a deleted mailbox in `bytes`, and useFiles can replace it. Each
// undelete() call then builds a fresh device and disk from `bytes`, so sectors failed for one run
// do not carry over to the next. Copies land under `out`, inside the scratch folder.
class UndeleteTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal assertion in SetUp keeps the test body from running, so the tests can
        // rely on `bytes` and `mails` being filled.
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        test::MailboxBuilder builder;
        // Each mail gets its own subject number and body letter, from 'k' for 0 to 'r' for 7, so
        // comparing whole texts cannot take one mail for another.
        for (int i = 0; i < 8; ++i) {
            test::MailText text;
            text.subject = "Mail number " + std::to_string(i);
            text.body = std::string(700, static_cast<char>('k' + i)) + "\r\n";
            // The exact text given to the builder is kept, in the same order, because the tests
            // later compare recovered bytes with it.
            mails.push_back(test::mailText(text));
            builder.message(mails.back());
        }
        const test::MailboxFiles files = builder.write(scratch.path(), "Inbox");
        test::FragmentedImageRequest request;
        request.files = {{"Store/Inbox.imh", test::readWholeFile(files.index)},
                         {"Store/Inbox.imm", test::readWholeFile(files.messages)}};
        request.deleted = {"Store/Inbox.imh", "Store/Inbox.imm"};
        std::string log;
        ASSERT_TRUE(test::buildFragmentedFat(scratch / "fat.img", request, log)) << log;
        const std::string image = test::readWholeFile(scratch / "fat.img");
        bytes.assign(reinterpret_cast<const std::byte*>(image.data()),
                     reinterpret_cast<const std::byte*>(image.data()) + image.size());
        // The image starts at sector 0 of the disk, so a byte offset divided by 512 is the disk
        // sector: text at byte 1050000 begins in sector 2050.
        mailSector = image.find("Mail number 5") / 512;
        std::filesystem::create_directories(out);
    }

    // The disk becomes a FAT32 volume holding `files` alone.
    void useFiles(std::vector<test::ImageFile> files) {
        test::FragmentedImageRequest request;
        request.files = std::move(files);
        request.inHoles = false;
        std::string log;
        ASSERT_TRUE(test::buildFragmentedFat(scratch / "stores.img", request, log)) << log;
        const std::string image = test::readWholeFile(scratch / "stores.img");
        // This replaces the image made by SetUp, but mailSector still refers to the old one and
        // must not be used after this call.
        bytes.assign(reinterpret_cast<const std::byte*>(image.data()),
                     reinterpret_cast<const std::byte*>(image.data()) + image.size());
    }

    using DiskSetup = std::function<void(test::MemoryDisk&)>;
    // Runs the engine over the whole image. `setup` changes the disk before the reader is made,
    // and a null `control` means nobody asks for a stop. The devices end with the call, while the
    // written files stay until the scratch folder goes.
    UndeleteResult undelete(const DiskSetup& setup = {}, RunControl* control = nullptr) {
        test::FakeDeviceTransport devices;
        test::MemoryDisk& disk = devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
        // An empty std::function throws when called, so the default must be tested first.
        if (setup) {
            setup(disk);
        }
        MissingBiosSectorLibrary bios;
        SectorReader reader(PlatformKind::NT, devices, bios);
        QuietObserver observer;
        // The range counts sectors and its end is exclusive: an image of 1048576 bytes gives {0,
        // 2048}.
        return undeleteStoreFiles({"\\\\.\\PhysicalDrive0", {0, bytes.size() / 512}, out}, reader,
                                  observer, control);
    }

    // The path must match exactly, case included, and the first match wins. The reference points
    // into `result`, which must therefore outlive it; a missing file throws and so fails the test.
    const FoundFile& fileNamed(const UndeleteResult& result, std::string_view path) {
        for (const FoundFile& file : result.files) {
            if (file.path == path) {
                return file;
            }
        }
        throw std::runtime_error("not found: " + std::string(path));
    }

    // Must stay declared before `out`, whose initializer uses it: members are initialized in
    // declaration order.
    test::TempDir scratch;
    std::filesystem::path out = scratch / "out";
    std::vector<std::string> mails;
    std::vector<std::byte> bytes;
    std::uint64_t mailSector = 0;
};

TEST_F(UndeleteTest, anUnreadableSectorIsNamedAndTheRestStillComesBack) {
    const UndeleteResult result =
        undelete([this](test::MemoryDisk& disk) { disk.failSector(mailSector); });
    const FoundFile& messages = fileNamed(result, "Store/Inbox.imm");
    EXPECT_EQ(messages.state, FileState::Damaged);
    EXPECT_EQ(messages.problem.kind, FileProblemKind::UnreadableSectors);
    EXPECT_EQ(messages.problem.count, 1u);
    EXPECT_EQ(messages.unreadableSectors, std::vector<std::uint64_t>{mailSector});
    EXPECT_EQ(result.unreadableSectors, 1u);
    // The copy holds zeros where the sector was; every other mail is written whole.
    const std::string copy = test::readWholeFile(messages.outputPath);
    // An equal length shows the failed sector was filled rather than left out, so the offsets of
    // later mails still hold for the walk below.
    EXPECT_EQ(copy.size(), messages.size);
    EXPECT_EQ(copy.find("Mail number 5"), std::string::npos);
    // The zeros may cut across two mails; every mail they do not touch comes back whole.
    std::size_t untouched = 0;
    std::size_t start = 0;
    for (const std::string& mail : mails) {
        // The mails lie back to back, so `start` advances by the original length whether or not
        // this one matched.
        untouched += copy.compare(start, mail.size(), mail) == 0 ? 1 : 0;
        start += mail.size();
    }
    // Each body alone is over 700 bytes, more than a 512-byte sector, so one sector touches at
    // most two mails: at least 6 of the 8 must match.
    EXPECT_GE(untouched, mails.size() - 2);
    ASSERT_EQ(result.mailboxes.size(), 1u);
    std::size_t whole = 0;
    const RepairedMailbox& mailbox = result.mailboxes.front();
    for (const std::string& name : mailbox.mails) {
        const std::string text = test::readWholeFile(mailbox.mailFolder / name);
        // Written mails are matched by content, not by name or order. A mail holding zeros equals
        // none of the originals and is not counted.
        whole += std::find(mails.begin(), mails.end(), text) != mails.end() ? 1 : 0;
    }
    // Ties the repair to the copy: as many whole mails must be written as survived in the message
    // file.
    EXPECT_EQ(whole, untouched);
}

TEST_F(UndeleteTest, aStopBeforeTheCopiesLeavesNoHalfWrittenFile) {
    RunControl control;
    // The stop is requested before the run starts, so the engine meets it at its first check.
    control.requestStop();
    const UndeleteResult result = undelete({}, &control);
    EXPECT_TRUE(result.stopped);
    for (const FoundFile& file : result.files) {
        EXPECT_TRUE(file.outputPath.empty()) << file.path;
    }
    EXPECT_TRUE(result.mailboxes.empty());
}

// Two stores on one volume: one whose database has SQLite compute its mails (Headers is a view
// of long subjects) and has a write-ahead log beside it. That store is named with why it was not
// read and what its log may hold, its files are still copied, and the other store's mails are
// all written whole.
TEST_F(UndeleteTest, aStoreThatCannotBeReadIsNamedAndTheOtherStoreIsStillWritten) {
    std::vector<test::ImageFile> files;
    // A multiset ignores the order in which files are listed but still notices a mail written
    // twice.
    std::multiset<std::string> goodMails;
    std::string badMessages;
    for (const std::string store : {"Good", "Bad"}) {
        std::string sql = std::string(test::storeSchemaSql) +
                          "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
                          "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 2);";
        std::string messages;
        for (int i = 0; i < 2; ++i) {
            // Good holds mails 0 and 1, Bad holds 2 and 3. With no mail in common, one written
            // from Bad would show in the final comparison.
            const std::string mail = mails[i + (store == "Good" ? 0 : 2)];
            // The position is the length of `messages` before this mail is appended: 0 for the
            // first, the first mail's size for the second.
            sql += "INSERT INTO Headers VALUES(" + std::to_string(10 + i) + ", 2, 'Mail', 0, " +
                   std::to_string(messages.size()) + ", " + std::to_string(mail.size()) +
                   ", 0, 'a');";
            messages += mail;
            if (store == "Good") {
                goodMails.insert(mail);
            }
        }
        if (store == "Bad") {
            badMessages = messages;
            // The rename must come first to free the name Headers for the view. The rows stay in
            // Stored, and each Subject is computed as 100000 zero bytes.
            sql += "ALTER TABLE Headers RENAME TO Stored; CREATE VIEW Headers AS SELECT HeaderID, "
                   "ContainerID, zeroblob(100000) AS Subject, Location, MsgPos, LightMsgSize, "
                   "Deleted FROM Stored;";
            // Filler bytes suffice, as the expected note says the log is not read.
            files.push_back({store + "/Containers.db-wal", std::string(4000, 'w')});
        }
        test::writeDatabase(scratch / store / "Containers.db", sql);
        files.push_back(
            {store + "/Containers.db", test::readWholeFile(scratch / store / "Containers.db")});
        files.push_back({store + "/Inbox.imm", messages});
    }
    useFiles(files);

    const UndeleteResult result = undelete();
    EXPECT_FALSE(result.stopped);
    EXPECT_FALSE(result.outputFailure);
    ASSERT_EQ(result.stores.size(), 2U);
    for (const RepairedStore& store : result.stores) {
        // `store.database` is an index into result.files. Looking up the path avoids relying on
        // the order in which stores are reported.
        const std::string& path = result.files.at(store.database).path;
        SCOPED_TRACE(path);
        if (path == "Good/Containers.db") {
            EXPECT_EQ(store.failure, "");
            EXPECT_EQ(store.notes, std::vector<std::string>());
            EXPECT_EQ(store.mails, 2U);
        } else {
            EXPECT_EQ(store.failure, "not a store database of a known schema: Headers is a view, "
                                     "not a table of stored rows: it is not read");
            // Must be fatal, because front() on an empty vector is undefined.
            ASSERT_FALSE(store.notes.empty());
            EXPECT_EQ(store.notes.front(),
                      "Containers.db-wal is the database's write-ahead log, which is not read: "
                      "mails written only to it may be missing");
            EXPECT_EQ(store.mails, 0U);
        }
    }
    EXPECT_EQ(test::filesIn(out / "mails", ".eml"), goodMails);
    // The other store's files are still copied whole.
    EXPECT_EQ(test::readWholeFile(fileNamed(result, "Bad/Inbox.imm").outputPath), badMessages);
}

} // namespace
} // namespace kelvane
