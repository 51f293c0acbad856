/*
 * Runs repairStore on stores built in a temporary folder and compares what it reports with what
 * went in. Im2Store holds the mail texts and the SQL that places them; its write puts both on
 * disk, and extra SQL turns the same store into a hostile one. The fixture's repair gives each run
 * a new output folder, and listing flattens a result into one line per mail. The tests compare
 * those lines, the failure, the notes or the saved files with what the store was built to give.
 */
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

// The sender is made from the subject ("First" gives "First Sender"), so a line of listing tells
// which mail it stands for. The same arguments must give the same text on each call: the
// IncrediMail 1 test builds "Sent again" once for the mailbox and once more for the comparison.
std::string mailAbout(const std::string& subject, std::vector<std::string> attachments = {}) {
    test::MailText text;
    text.subject = subject;
    text.from = subject + " Sender";
    text.attachmentNames = std::move(attachments);
    return test::mailText(text);
}

// Gives bare decimal digits, without quote marks, to splice into the SQL as a number.
std::string quoted(std::size_t number) {
    return std::to_string(number);
}

// An IncrediMail 2 store: the root, Inbox (its mails in Inbox.imm, one of them deleted), and
// Folders/Work, whose mail is a file of its own with an attachment beside it.
struct Im2Store {
    // Set before the constructor's body runs, which needs the sizes of first and deleted for the
    // SQL.
    std::string first = mailAbout("First"), deleted = mailAbout("Deleted");
    std::string own = mailAbout("Own", {"report.pdf"});
    std::string sql;

    // The offsets must match what write puts in Inbox.imm, which is first followed directly by
    // deleted. Header 10 starts at 0 and header 11 at first.size(): with texts of 300 and 320
    // bytes, header 11 would cover bytes 300 to 619. Header 12 has offset and size 0; its Location
    // 7 and its id lead to the folder Messages/7/12 instead.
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

    // extraSql runs after the base rows, so it can add to them, update them or rename their
    // tables. Only the database takes databaseName; the mail files are the same under either name.
    void write(const fs::path& folder, std::string_view databaseName,
               const std::string& extraSql = "") const {
        test::writeDatabase(folder / std::string(databaseName), sql + extraSql);
        test::writeWholeFile(folder / "Inbox.imm", first + deleted);
        const fs::path ownFolder = folder / "Messages" / "7" / "12";
        // Creates ownFolder on the way, so msg.iml can be written into it next.
        fs::create_directories(ownFolder / "Attachments");
        test::writeWholeFile(ownFolder / "msg.iml", own);
        test::writeWholeFile(ownFolder / "Attachments" / "report.pdf", "%PDF");
    }
};

class StoreRepairTest : public testing::Test {
protected:
    // runs is counted up first, so the first output folder is out1 and no run meets the files of
    // an earlier one. Tests that look at saved files build the folder's name from runs, or use
    // out1 after a first run.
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
                // The separator goes only between names: "Folders" and "Work" give "Folders/Work",
                // with no slash in front.
                folder += (folder.empty() ? "" : "/") + name;
            }
            for (const StoreMail& mail : mailbox.mails) {
                // The sender comes from the mail itself, not from its database row, so a changed
                // subject in the database leaves the line as it is. A mail without an .eml path is
                // marked " not saved", so an expected line without that mark also proves the mail
                // was saved.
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
        // Each layout gets a folder of its own; the checks after the loop use Containers.db.store
        // again.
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
        // runs still holds the number of the repair just made.
        const fs::path out = temp / ("out" + std::to_string(runs));
        EXPECT_EQ(test::readWholeFile(out / "Inbox" / "eml0.eml"), store.first);
        EXPECT_EQ(test::readWholeFile(out / "Inbox" / "eml1.eml"), store.deleted);
        // Numbering starts again at eml0 in each mailbox folder, and an attachment goes into a
        // folder named after its mail.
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
    // The mail left out is still counted in its mailbox, so leaving it out can be told from losing
    // it.
    EXPECT_EQ(excluded.mailboxes[0].deletedLeftOut, 1U);
}

// What a hostile database holds is passed over with a note, the rest is read.
TEST_F(StoreRepairTest, hostileValuesArePassedOverWithANote) {
    const Im2Store store;
    const fs::path folder = temp / "store";
    fs::create_directories(temp / "x");
    test::writeWholeFile(temp / "x" / "msg.iml", "From: outside\r\n\r\nstolen\r\n");
    // Containers 5 and 6 are each other's parent, header 21 has a location that is no number, and
    // header 22 names a container that does not exist. Headers 20 and 23 are ordinary rows in the
    // bad containers 5 and 7; the exact count of notes below shows that they earn none of their
    // own.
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
    // The sizes must agree before the loop indexes result.notes, and this also rules out a sixth
    // note. Order counts too, because note i is searched only for text i.
    ASSERT_EQ(result.notes.size(), expectedNotes.size()) << testing::PrintToString(result.notes);
    for (std::size_t i = 0; i < expectedNotes.size(); ++i) {
        EXPECT_NE(result.notes[i].find(expectedNotes[i]), std::string::npos) << result.notes[i];
    }
    const std::vector<std::string> lines = listing(result);
    // The whole line is compared, so a copy marked " not saved" would not count.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Inbox: First Sender"), 1);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("outside"), std::string::npos) << line;
    }
    // The loop's folder goes to the top; its mail lies past its folder's missing file.
    bool sawLoopFolder = false;
    for (const StoreMailbox& mailbox : result.mailboxes) {
        // A path of one name: Loop B, its parent in the database, is not above it.
        sawLoopFolder |= mailbox.folderPath == std::vector<std::string>{"Loop A"};
    }
    EXPECT_TRUE(sawLoopFolder);
}

// Three databases that cannot be used, each beside intact mail files: one cut in half, one that is
// no SQLite file, and one whose Containers table has other columns. The store must still be
// recognised as IncrediMail 2, with a failure that names the database or the missing column.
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
        // The complete store is written first, so the database is all that differs from a good
        // one.
        store.write(folder, "Containers.db");
        // A case without bytes stands for a valid SQLite file with the wrong columns. The good
        // database is removed first, so that the new one holds just this table.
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

// A database whose values SQLite would make or load without bound (a view, a computed
// column, a view that never ends, values megabytes long) is refused with its reason, or its
// values are cut, and every mail it still places is saved. The sizes stay small: the fault
// shows through the cap, not through memory.
TEST_F(StoreRepairTest, hostileDatabasesAreRefusedOrCutWithTheirReason) {
    const Im2Store store;
    // Frees the name Headers for a view or another table, while the real rows stay in Stored to
    // feed it.
    const std::string stored = "ALTER TABLE Headers RENAME TO Stored;";
    // The columns passed on unchanged; Subject is not among them because the cases that use this
    // list make their own.
    const std::string storedColumns = "Location, MsgPos, LightMsgSize, Deleted";
    struct Case {
        const char* name;
        std::string sql;
        const char* failure; // empty: the mails are all saved
        std::vector<std::string> notes;
    };
    // In the view without end, n counts up from 1 while the filter asks for i < 0, so a read would
    // go on without giving a row. In the last case, the 2000000 bytes of header 10 exceed the
    // limit of 1048576 for a value and are left out; the 100000 bytes of header 11 pass that limit
    // but exceed the 65536 for a text, and are cut.
    const std::vector<Case> cases = {
        {"view of long subjects",
         stored +
             "CREATE VIEW Headers AS SELECT HeaderID, ContainerID, zeroblob(200000) AS "
             "Subject, " +
             storedColumns + " FROM Stored;",
         "Headers is a view, not a table of stored rows",
         {}},
        {"view without end",
         stored + "CREATE VIEW Headers AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + "
                  "1 FROM n) SELECT i AS HeaderID, 2 AS ContainerID, '' AS Subject, 0 AS "
                  "Location, 0 AS MsgPos, 1 AS LightMsgSize, 0 AS Deleted FROM n WHERE i < 0;",
         "Headers is a view",
         {}},
        {"computed subject",
         stored +
             "CREATE TABLE Headers(HeaderID INTEGER, ContainerID INTEGER, Subject AS "
             "(zeroblob(200000)), Location, MsgPos INTEGER, LightMsgSize INTEGER, Deleted "
             "INTEGER);"
             "INSERT INTO Headers(HeaderID, ContainerID, " +
             storedColumns + ") SELECT HeaderID, ContainerID, " + storedColumns + " FROM Stored;",
         "Headers computes Subject on each read",
         {}},
        {"long values in a real table",
         "UPDATE Headers SET Subject = printf('%.*c', 2000000, 'z') WHERE HeaderID = 10;"
         "UPDATE Headers SET Subject = printf('%.*c', 100000, 'y') WHERE HeaderID = 11;",
         "",
         {"Headers: 1 value(s) longer than 1048576 bytes are left out",
          "Headers: 1 text(s) longer than 65536 bytes are cut to that length"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path folder = temp / testCase.name;
        store.write(folder, "Containers.db", testCase.sql);
        const StoreRepairResult result = repair(folder);
        EXPECT_EQ(result.kind, StoreKind::IncrediMail2);
        // Losing or cutting a subject costs no mail, since other columns place it. A refused
        // Headers table lists nothing, even though the mail files are intact.
        if (std::string_view(testCase.failure).empty()) {
            EXPECT_EQ(result.failure, "");
            EXPECT_EQ(listing(result), (std::vector<std::string>{"Inbox: First Sender",
                                                                 "Inbox: Deleted Sender (deleted)",
                                                                 "Folders/Work: Own Sender"}));
        } else {
            EXPECT_NE(result.failure.find(testCase.failure), std::string::npos) << result.failure;
            EXPECT_EQ(listing(result), std::vector<std::string>());
        }
        // A refusal is told in failure alone, so those cases expect no notes.
        EXPECT_EQ(result.notes, testCase.notes);
        for (const StoreMailbox& mailbox : result.mailboxes) {
            for (const StoreMail& mail : mailbox.mails) {
                // Ends the test here if there is no header, before the next line dereferences it.
                ASSERT_TRUE(mail.header);
                EXPECT_LE(mail.header->subject.size(), 65536U) << mail.header->id;
            }
        }
    }
}

// A write-ahead log and a second database beside the database are not read (the log is never
// folded into the source): each is named, with what may be missing, and neither file changes.
TEST_F(StoreRepairTest, aLogAndASecondDatabaseBesideTheDatabaseAreNamed) {
    const Im2Store store;
    const fs::path folder = temp / "store";
    store.write(folder, "Containers.db");
    // write was needed for the mail files; its database is replaced by one with rows still in the
    // log.
    fs::remove(folder / "Containers.db");
    test::writeDatabaseWithLog(
        folder / "Containers.db", store.sql,
        "INSERT INTO Headers VALUES(13, 2, 'Only in the log', 0, 0, 10, 0, 'a');");
    test::writeDatabase(folder / "MessageStore.db", store.sql);
    const std::string database = test::readWholeFile(folder / "Containers.db");
    const std::string log = test::readWholeFile(folder / "Containers.db-wal");
    // With an empty log, the checks below would prove nothing about reading it.
    ASSERT_FALSE(log.empty());

    const StoreRepairResult result = repair(folder);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.notes,
              (std::vector<std::string>{
                  "Containers.db-wal is the database's write-ahead log, which is not read: mails "
                  "written only to it may be missing",
                  "MessageStore.db is a second database of the store, which is not read: mails "
                  "only it places may be missing"}));
    // Reading the log would bring in header 13 as a fourth mail. The second database repeats the
    // same rows, and no mail is listed twice.
    EXPECT_EQ(listing(result),
              (std::vector<std::string>{"Inbox: First Sender", "Inbox: Deleted Sender (deleted)",
                                        "Folders/Work: Own Sender"}));
    EXPECT_EQ(test::readWholeFile(folder / "Containers.db"), database);
    EXPECT_EQ(test::readWholeFile(folder / "Containers.db-wal"), log);
    // SQLite normally creates this file when it opens a database in write-ahead mode, so its
    // absence shows that the read left nothing in the source folder.
    EXPECT_FALSE(fs::exists(folder / "Containers.db-shm"));
}

// The mailboxes end in loose bytes that belong to no message. The exact listing shows that they
// produce no extra mail.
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
    // The first run in this test wrote to out1. "Sent again" is the second mail of its mailbox
    // and, counting from 0, becomes eml1.
    EXPECT_EQ(test::readWholeFile(temp / "out1" / "Sent Items" / "eml1.eml"),
              mailAbout("Sent again"));
    // A folder that does not exist gives the kind None.
    EXPECT_EQ(repair(temp / "nothing").kind, StoreKind::None);
}

} // namespace
} // namespace kelvane
