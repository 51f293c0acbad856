#include "repair/StoreRepair.h"

#include "platform/OutputFolder.h"
#include "platform/StoreDatabase.h"
#include "repair/MemoryRepairView.h"
#include "repair/StoreCatalog.h"
#include "support/FuzzSeeds.h"
#include "support/MailboxBuilder.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

std::string mailAbout(const std::string& subject, std::vector<std::string> attachments = {}) {
    test::MailText text;
    text.subject = subject;
    text.from = subject + " Sender";
    text.attachmentNames = std::move(attachments);
    return test::mailText(text);
}

std::string quoted(std::size_t number) {
    return std::to_string(number);
}

// An IncrediMail 2 store: the root, Inbox (its mails in Inbox.imm, one of them deleted), and
// Folders/Work, whose mail is a file of its own with an attachment beside it.
struct Im2Store {
    std::string first = mailAbout("First"), deleted = mailAbout("Deleted");
    std::string own = mailAbout("Own", {"report.pdf"});
    std::string sql;

    Im2Store() {
        sql = std::string(test::storeSchemaSql) +
              "INSERT INTO CommonData VALUES('Version', '2.5');"
              "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
              "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 2);"
              "INSERT INTO Containers VALUES(3, 1, 1, 'Folders', '', 0);"
              "INSERT INTO Containers VALUES(4, 3, 0, 'Work', 'Work', 1);"
              "INSERT INTO Headers VALUES(10, 2, 'First', 0, 0, " +
              quoted(first.size()) + ", 0, 'a');" +
              "INSERT INTO Headers VALUES(11, 2, 'Deleted', 0, " + quoted(first.size()) + ", " +
              quoted(deleted.size()) + ", 1, 'a');" +
              "INSERT INTO Headers VALUES(12, 4, 'Own', 7, 0, 0, 0, 'a');";
    }

    void write(const fs::path& folder, std::string_view databaseName,
               const std::string& extraSql = "") const {
        test::writeDatabase(folder / std::string(databaseName), sql + extraSql);
        test::writeWholeFile(folder / "Inbox.imm", first + deleted);
        const fs::path ownFolder = folder / "Messages" / "7" / "12";
        fs::create_directories(ownFolder / "Attachments");
        test::writeWholeFile(ownFolder / "msg.iml", own);
        test::writeWholeFile(ownFolder / "Attachments" / "report.pdf", "%PDF");
    }
};

class StoreRepairTest : public testing::Test {
protected:
    StoreRepairResult repair(const fs::path& store, DeletedMails rule = DeletedMails::Include) {
        const fs::path out = temp / ("out" + std::to_string(++runs));
        fs::create_directories(out);
        std::optional<OutputFolder> folder = OutputFolder::open(out);
        EXPECT_TRUE(folder);
        return repairStore(store, *folder, rule, view);
    }

    // "Folders/Work: Own" for every mail saved, in order.
    static std::vector<std::string> listing(const StoreRepairResult& result) {
        std::vector<std::string> lines;
        for (const StoreMailbox& mailbox : result.mailboxes) {
            std::string folder;
            for (const std::string& name : mailbox.folderPath) {
                folder += (folder.empty() ? "" : "/") + name;
            }
            for (const StoreMail& mail : mailbox.mails) {
                lines.push_back(folder + ": " + mail.mail.from +
                                (mail.mail.isDeleted() ? " (deleted)" : "") +
                                (mail.emlPath.empty() ? " not saved" : ""));
            }
        }
        return lines;
    }

    test::TempDir temp;
    MemoryRepairView view;
    int runs = 0;
};

// Both database layouts give the same folders, mails, deleted flags and files.
TEST_F(StoreRepairTest, incrediMail2StoreKeepsItsFolderTreeInEitherLayout) {
    const Im2Store store;
    for (const std::string_view name : storeDatabaseNames) {
        SCOPED_TRACE(name);
        const fs::path folder = temp / std::string(name).append(".store");
        store.write(folder, name);
        const StoreRepairResult result = repair(folder);
        EXPECT_EQ(result.kind, StoreKind::IncrediMail2);
        EXPECT_EQ(result.version, "2.5");
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.notes, std::vector<std::string>());
        EXPECT_EQ(listing(result), (std::vector<std::string>{"Inbox: First Sender",
                                                             "Inbox: Deleted Sender (deleted)",
                                                             "Folders/Work: Own Sender"}));
        const fs::path out = temp / ("out" + std::to_string(runs));
        EXPECT_EQ(test::readWholeFile(out / "Inbox" / "eml0.eml"), store.first);
        EXPECT_EQ(test::readWholeFile(out / "Inbox" / "eml1.eml"), store.deleted);
        EXPECT_EQ(test::readWholeFile(out / "Folders" / "Work" / "eml0.eml"), store.own);
        EXPECT_EQ(test::readWholeFile(out / "Folders" / "Work" / "eml0" / "report.pdf"), "%PDF");
        ASSERT_EQ(result.mailboxes.size(), 2U);
        EXPECT_EQ(result.mailboxes[1].attachmentsSaved, 1U);
    }
    // The database is only read: no journal, no lock file beside it.
    EXPECT_FALSE(fs::exists(temp / "Containers.db.store" / "Containers.db-journal"));
    EXPECT_FALSE(fs::exists(temp / "Containers.db.store" / "Containers.db-wal"));

    const StoreRepairResult excluded = repair(temp / "Containers.db.store", DeletedMails::Exclude);
    EXPECT_EQ(listing(excluded),
              (std::vector<std::string>{"Inbox: First Sender", "Folders/Work: Own Sender"}));
    EXPECT_EQ(excluded.mailboxes[0].deletedLeftOut, 1U);
}

// What a hostile database holds is passed over with a note, the rest is read.
TEST_F(StoreRepairTest, hostileValuesArePassedOverWithANote) {
    const Im2Store store;
    const fs::path folder = temp / "store";
    fs::create_directories(temp / "x");
    test::writeWholeFile(temp / "x" / "msg.iml", "From: outside\r\n\r\nstolen\r\n");
    store.write(folder, "Containers.db",
                "INSERT INTO Containers VALUES(5, 6, 0, 'Loop A', '', 0);"
                "INSERT INTO Containers VALUES(6, 5, 0, 'Loop B', '', 0);"
                "INSERT INTO Containers VALUES(7, 1, 0, 'Evil', '../Inbox', 0);"
                "INSERT INTO Headers VALUES(20, 5, 'In a loop', 0, 0, 10, 0, 'a');"
                "INSERT INTO Headers VALUES(21, 2, 'Escape', '../../x', 0, 0, 0, 'a');"
                "INSERT INTO Headers VALUES(22, 99, 'Nowhere', 0, 0, 10, 0, 'a');"
                "INSERT INTO Headers VALUES(23, 7, 'Evil file', 0, 0, 10, 0, 'a');");
    std::string bytes = test::readWholeFile(folder / "Containers.db");
    test::writeFuzzSeed("store_database", "hostile", bytes);
    const StoreRepairResult result = repair(folder);
    const std::vector<std::string> expectedNotes = {
        "container 7: the file name '../Inbox' is no plain name", "container 5: its parents loop",
        "container 6: its parents loop", "header '21': the location '../../x' is no number",
        "header '22': no id, or no container"};
    ASSERT_EQ(result.notes.size(), expectedNotes.size()) << testing::PrintToString(result.notes);
    for (std::size_t i = 0; i < expectedNotes.size(); ++i) {
        EXPECT_NE(result.notes[i].find(expectedNotes[i]), std::string::npos) << result.notes[i];
    }
    const std::vector<std::string> lines = listing(result);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Inbox: First Sender"), 1);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("outside"), std::string::npos) << line;
    }
    // The loop's folder goes to the top; its mail lies past its folder's missing file.
    bool sawLoopFolder = false;
    for (const StoreMailbox& mailbox : result.mailboxes) {
        sawLoopFolder |= mailbox.folderPath == std::vector<std::string>{"Loop A"};
    }
    EXPECT_TRUE(sawLoopFolder);
}

TEST_F(StoreRepairTest, damagedDatabasesSayWhatWasWrongAndKeepWhatWasRead) {
    const Im2Store store;
    const fs::path whole = temp / "whole";
    store.write(whole, "Containers.db");
    test::writeFuzzSeed("store_database", "store", test::readWholeFile(whole / "Containers.db"));
    struct Case {
        const char* name;
        std::string database;
        const char* failure;
    };
    const std::string wholeBytes = test::readWholeFile(whole / "Containers.db");
    const std::vector<Case> cases = {
        {"truncated", wholeBytes.substr(0, wholeBytes.size() / 2), "Containers.db"},
        {"not a database", std::string(4096, 'x'), "Containers.db"},
        {"another schema", "", "missing ContainerID"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path folder = temp / testCase.name;
        store.write(folder, "Containers.db");
        if (testCase.database.empty()) {
            fs::remove(folder / "Containers.db");
            test::writeDatabase(folder / "Containers.db", "CREATE TABLE Containers(Id INTEGER);");
        } else {
            test::writeWholeFile(folder / "Containers.db", testCase.database);
        }
        const StoreRepairResult result = repair(folder);
        EXPECT_EQ(result.kind, StoreKind::IncrediMail2);
        EXPECT_NE(result.failure.find(testCase.failure), std::string::npos) << result.failure;
    }
}

TEST_F(StoreRepairTest, incrediMail1StoreGivesAFolderPerMailbox) {
    const std::string inbox = mailAbout("In") + std::string(400, '\n');
    test::MailboxBuilder in, sent;
    in.wholeRecords().message(mailAbout("In")).looseBytes(std::string(400, '-'));
    sent.message(mailAbout("Sent"))
        .message(mailAbout("Sent again"))
        .looseBytes(std::string(400, '-'));
    in.write(temp / "store", "Inbox");
    sent.write(temp / "store", "Sent Items");
    const StoreRepairResult result = repair(temp / "store");
    EXPECT_EQ(result.kind, StoreKind::IncrediMail1);
    EXPECT_EQ(listing(result),
              (std::vector<std::string>{"Inbox: In Sender", "Sent Items: Sent Sender",
                                        "Sent Items: Sent again Sender"}));
    EXPECT_EQ(test::readWholeFile(temp / "out1" / "Sent Items" / "eml1.eml"),
              mailAbout("Sent again"));
    EXPECT_EQ(repair(temp / "nothing").kind, StoreKind::None);
}

} // namespace
} // namespace kelvane
