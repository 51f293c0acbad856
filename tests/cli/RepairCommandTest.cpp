/*
 * Runs the built command-line program as a child process and checks its `repair` commands for
 * mailboxes, address books and whole stores by exit status, printed text and the files left on
 * disk. The fixture writes a small mailbox into a temporary home, and kelvane() starts the program
 * there with a registry and environment of its own. The registry file is what carries over from
 * one run to the next, so a test that expects its report in the install folder has to run setUp()
 * first. Across the tests, 0 means the work was done, 1 that it failed or was incomplete, and 2
 * that the call itself was refused.
 */
#include "job/SettingsStore.h"
#include "platform/SqliteRegistry.h"
#include "support/AddressBookBytes.h"
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MailboxBuilder;
using test::MailText;

std::string mailFrom(std::string from, std::vector<std::string> attachments,
                     std::optional<std::string> date) {
    MailText text;
    text.from = std::move(from);
    text.attachmentNames = std::move(attachments);
    text.date = std::move(date);
    return test::mailText(text);
}

// Three mails that make four table rows: Alice's mail takes one row for each of its two
// attachments, and Bob and Carol take one row each although they have none. Row numbers given to
// --save therefore differ from mail numbers; row 3 is the second mail.
class RepairCommandTest : public testing::Test {
protected:
    // Runs before every test, so each starts with a fresh mailbox but without an install folder in
    // the registry.
    void SetUp() override {
        MailboxBuilder mailbox;
        // The contents fix the sizes expected later: "attachment a" is 12 bytes and "bb" is 2.
        mailbox.attachment("a.txt", "attachment a").attachment("b.bin", "bb");
        first = mailFrom("Alice <a@x.org>", {"a.txt", "b.bin"}, "Mon, 1 May 2006");
        second = mailFrom("Bob", {}, std::nullopt);
        mailbox.message(first).message(second).message(mailFrom("Carol\x1b[31m", {}, "Tue"));
        files = mailbox.write(home / "mail");
    }

    // Puts --registry in front of the test's own arguments, so a global option such as --json
    // still stands before the command. HOME points into the temporary folder and the XDG variables
    // are emptied, so the default report folder falls below home/.local/share and the user's real
    // settings stay out of the test.
    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", registryFile.string()});
        return test::runProgram(KELVANE_CLI_PATH, arguments,
                                {{"HOME", home.path().string()},
                                 {"XDG_DATA_HOME", ""},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"KELVANE_IMAGES", ""}});
    }

    // Records the install folder in the fixture's registry through the program's own setup
    // command; later runs then put their report, 1.txt, there. GoogleTest does not call this one:
    // it differs from SetUp() in case, and a test that needs it must call it.
    void setUp() {
        ASSERT_EQ(kelvane({"setup", "--install-folder", install.string()}).exitStatus, 0);
    }

    // Has to stay the first member: the paths below are initialised from it in declaration order,
    // and the folder must outlive them.
    test::TempDir home;
    std::filesystem::path registryFile = home / "registry.sqlite";
    std::filesystem::path install = home / "install";
    // Two levels deep and not created by the fixture, so a run that saves something has to make
    // both folders itself.
    std::filesystem::path out = home / "out" / "repaired";
    std::string first, second;
    test::MailboxFiles files;
};

TEST_F(RepairCommandTest, mailboxListsTheMailsAsATableAndSavesAll) {
    setUp();
    const test::ProgramResult result = kelvane(
        {"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "all"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out,
              "Row  From             Date             Attachment Name  Attachment Size\n"
              "1    Alice <a@x.org>  Mon, 1 May 2006  a.txt            12 (Bytes)\n"
              "2                                      b.bin            2 (Bytes)\n"
              "3    Bob\n"
              "4    Carol?[31m       Tue\n"
              "Repairing of .IMH / .IMM file is completed.\n"
              "2 Attachment(s) saved successfully     \n"
              "3 Mail(s) saved successfully           \n"
              "Mail files: eml0.eml to eml2.eml in " +
                  out.string() + "\n");
    EXPECT_EQ(test::readWholeFile(out / "eml0.eml"), first);
    EXPECT_EQ(test::readWholeFile(out / "eml1.eml"), second);
    // Attachments go into a folder named after their mail's file, so equal names in different
    // mails cannot collide.
    EXPECT_EQ(test::readWholeFile(out / "eml0" / "a.txt"), "attachment a");

    // A second run into the same folder numbers on; nothing of the first is replaced.
    const test::ProgramResult again =
        kelvane({"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "3"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    // Numbers are given to every listed mail, saved or not. The first run used eml0 to eml2, so
    // the second numbers its three mails 3 to 5, and row 3, the second mail, becomes eml4.
    EXPECT_NE(again.out.find("Mail files: eml4.eml in " + out.string() + "\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(test::readWholeFile(out / "eml1.eml"), second);
    EXPECT_EQ(test::readWholeFile(out / "eml4.eml"), second);

    // The run's report names the mode and the paths as they were given.
    const std::string report = test::readWholeFile(install / "1.txt");
    // The report's lines end in \r\n on this platform too.
    EXPECT_NE(report.find("Mode Selected : Repair Incredimail File\r\n"), std::string::npos);
    EXPECT_NE(report.find(".IMH File Path: " + files.index.string() + "\r\n"), std::string::npos);
    EXPECT_NE(report.find("Repaired File Path: " + (out / "Inbox.imh").string() + "\r\n"),
              std::string::npos);
}

// A report folder that cannot be made is said with its reason; the mails are still saved, and
// the run ends with 1 because its report could not be written.
TEST_F(RepairCommandTest, aReportFolderThatCannotBeMadeIsSaidAndTheMailsAreStillSaved) {
    // Must come before the folder is replaced, since the registry has to name this path as the
    // report folder already.
    setUp();
    // A plain file in the folder's place makes creating it fail even for root, which taking away
    // write permission would not.
    std::filesystem::remove_all(install);
    test::writeWholeFile(install, "a file where the report folder should be");
    const test::ProgramResult result = kelvane(
        {"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "all"});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // Only the text up to the colon is compared; the reason after it comes from the system and may
    // be worded differently.
    EXPECT_NE(result.err.find("kelvane: cannot make the report folder " + install.string() + ": "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(test::readWholeFile(out / "eml0.eml"), first);
    // The file in the way must be neither replaced nor emptied.
    EXPECT_EQ(test::readWholeFile(install), "a file where the report folder should be");
}

// Saves rows 2 and 3 only, to show that the JSON lists all mails with their planned names while
// the files and the counts follow the selection.
TEST_F(RepairCommandTest, mailboxJsonNamesEveryMailAndWhatWasSaved) {
    const test::ProgramResult result = kelvane({"--json", "repair", "mailbox", files.index.string(),
                                                "--out", out.string(), "--save", "2,3"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto store = home / "mail" / "Attachments";
    // A mail's start is its offset in the message file, so the second begins at first.size().
    // Alice's mail has an emlName although row 2 selects just its attachment. The text stops
    // within Carol's entry, as only the beginning of the output is compared.
    const std::string expected =
        "{\"mails\": [{\"from\": \"Alice <a@x.org>\", \"date\": \"Mon, 1 May 2006\", \"start\": 0, "
        "\"size\": " +
        std::to_string(first.size()) + ", \"emlName\": \"" + (out / "eml0.eml").string() +
        "\", \"attachments\": [{\"name\": \"a.txt\", \"size\": 12, \"source\": \"" +
        (store / "a.txt").string() + "\", \"target\": \"" + (out / "eml0" / "a.txt").string() +
        "\"}, {\"name\": \"b.bin\", \"size\": 2, \"source\": \"" + (store / "b.bin").string() +
        "\", \"target\": \"" + (out / "eml0" / "b.bin").string() +
        "\"}]}, {\"from\": \"Bob\", \"date\": \"\", \"start\": " + std::to_string(first.size()) +
        ", \"size\": " + std::to_string(second.size()) + ", \"emlName\": \"" +
        (out / "eml1.eml").string() + "\", \"attachments\": []}, {\"from\": \"Carol\\u001b[31m\"";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    // Row 2 counts as one attachment without its mail, row 3 as one mail without attachments.
    EXPECT_NE(result.out.find("\"saved\": {\"mails\": 1, \"attachments\": 1}}\n"),
              std::string::npos)
        << result.out;
    // Rows 2 and 3: the second attachment of the first mail and the second mail.
    EXPECT_FALSE(std::filesystem::exists(out / "eml0.eml"));
    // The folder eml0 is made for the attachment even though eml0.eml is not written.
    EXPECT_TRUE(std::filesystem::exists(out / "eml0" / "b.bin"));
    EXPECT_TRUE(std::filesystem::exists(out / "eml1.eml"));
    // Without a set-up install folder the report goes to the default per-user one.
    EXPECT_TRUE(std::filesystem::exists(home / ".local" / "share" / "kelvane" / "1.txt"));
}

// A part that names its file with name= and filename= gives one attachment, saved and counted
// once, in the JSON as in the wizard.
TEST_F(RepairCommandTest, mailboxJsonListsAFileNamedTwiceOnce) {
    MailboxBuilder mailbox;
    mailbox.attachment("photo.jpg", "jpeg");
    mailbox.message("From: A\r\nMIME-Version: 1.0\r\n\r\n--b\r\nContent-Type: image/jpeg; "
                    "name=\"photo.jpg\"\r\nContent-Disposition: attachment; "
                    "filename=\"photo.jpg\"\r\n\r\nAAAA\r\n--b--\r\n");
    const test::MailboxFiles twice = mailbox.write(home / "twice");
    const test::ProgramResult result = kelvane({"--json", "repair", "mailbox", twice.index.string(),
                                                "--out", out.string(), "--save", "all"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string listed = "{\"name\": \"photo.jpg\"";
    // Hides the fixture's member of the same name; here it is the position of the first entry, and
    // the search after it must find no second.
    const std::size_t first = result.out.find(listed);
    ASSERT_NE(first, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(listed, first + 1), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"saved\": {\"mails\": 1, \"attachments\": 1}}\n"),
              std::string::npos)
        << result.out;
    // The saved bytes are those of the mailbox's attachment store, not the "AAAA" in the mail's
    // own part.
    EXPECT_EQ(test::readWholeFile(out / "eml0" / "photo.jpg"), "jpeg");
}

TEST_F(RepairCommandTest, badPathsAndOptionsAreRefusedBeforeAnythingIsWritten) {
    // The file has to exist, so that its extension is what gets it refused and not its absence.
    test::writeWholeFile(home / "mail" / "notes.txt", "x");
    struct Case {
        std::vector<std::string> call;
        int status;
        std::string message;
    };
    // A missing source gives 1, a wrongly made call 2. Row 9 can be refused only after the mailbox
    // has been read, since the message names the 4 rows; even then nothing may have been written.
    const std::vector<Case> cases = {
        {{"repair", "mailbox", (home / "absent.imh").string(), "--out", out.string()},
         1,
         "does not exist"},
        {{"repair", "mailbox", (home / "mail" / "notes.txt").string(), "--out", out.string()},
         2,
         ".imh or .imm"},
        {{"repair", "addressbook", files.index.string(), "--out", out.string()}, 2, ".imb"},
        {{"repair", "mailbox", files.index.string(), "--out", (home / "mail").string()},
         2,
         "must not be the folder of the source"},
        {{"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "2-1"},
         2,
         "--save"},
        {{"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "9"},
         2,
         "the list has 4 rows"},
        {{"repair", "mailbox", files.index.string()}, 2, "--out"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.call));
        const test::ProgramResult result = kelvane(testCase.call);
        EXPECT_EQ(result.exitStatus, testCase.status);
        EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(out / "eml0.eml"));
        // No test step here calls setUp(), so a report would land in the default per-user folder.
        EXPECT_FALSE(std::filesystem::exists(home / ".local" / "share" / "kelvane" / "1.txt"))
            << "no report for a refused run";
    }
}

// The index knows which mails the user deleted: the table and the JSON say so, and --deleted
// chooses which mails are listed and saved.
TEST_F(RepairCommandTest, deletedMailsAreShownAndChosenByTheDeletedOption) {
    test::RecordFields gone;
    gone.isDeleted = true;
    gone.subject = "Gone";
    MailboxBuilder mailbox;
    // Bytes after the mails keep their sizes plausible next to the message file's length.
    mailbox.wholeRecords(true)
        .message(first)
        .message(second, gone)
        .looseBytes(std::string(400, '-'));
    mailbox.attachment("a.txt", "attachment a").attachment("b.bin", "bb");
    const test::MailboxFiles indexed = mailbox.write(home / "indexed");
    const test::ProgramResult table = kelvane(
        {"repair", "mailbox", indexed.index.string(), "--out", out.string(), "--save", "all"});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    // The Deleted column appears here because the index records the state; the fixture's plain
    // mailbox has a table without it. Row 2 leaves it blank, being a further attachment of the
    // mail in row 1.
    EXPECT_TRUE(table.out.starts_with(
        "Row  From             Date             Attachment Name  Attachment Size  Deleted\n"
        "1    Alice <a@x.org>  Mon, 1 May 2006  a.txt            12 (Bytes)       no\n"
        "2                                      b.bin            2 (Bytes)\n"
        "3    Bob                                                                 yes\n"))
        << table.out;
    EXPECT_EQ(table.err, "");

    struct Case {
        const char* rule;
        std::string listed; // the JSON of the first mail listed, from its start
        const char* deleted;
        std::size_t mails;
    };
    // Of the two mails one is deleted: include lists both, exclude leaves Alice's, only leaves
    // Bob's. Each rule saves into a folder of its own, so numbering starts at eml0 each time.
    const std::vector<Case> cases = {
        {"include", "\"from\": \"Alice", "\"deleted\": false", 2},
        {"exclude", "\"from\": \"Alice", "\"deleted\": false", 1},
        {"only", "\"from\": \"Bob\"", "\"deleted\": true, \"subject\": \"Gone\"", 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.rule);
        const test::ProgramResult json =
            kelvane({"--json", "repair", "mailbox", indexed.index.string(), "--out",
                     (home / testCase.rule).string(), "--deleted", testCase.rule, "--save", "all"});
        ASSERT_EQ(json.exitStatus, 0) << json.err;
        EXPECT_TRUE(json.out.starts_with("{\"mails\": [{" + testCase.listed)) << json.out;
        EXPECT_NE(json.out.find(testCase.deleted), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"saved\": {\"mails\": " + std::to_string(testCase.mails)),
                  std::string::npos)
            << json.out;
    }
    // Bob's mail is the second in the mailbox yet becomes eml0, because only the mails chosen by
    // --deleted are numbered.
    EXPECT_EQ(test::readWholeFile(home / "only" / "eml0.eml"), second);
    EXPECT_EQ(kelvane({"repair", "mailbox", indexed.index.string(), "--out", out.string(),
                       "--deleted", "some"})
                  .exitStatus,
              2);
}

// A whole IncrediMail 2 store: its folder tree in the output, the deleted mail marked, and
// the location that would lead out of the store said and not followed.
TEST_F(RepairCommandTest, storeSavesEveryFolderAndSaysWhatItPassedOver) {
    setUp();
    const auto store = home / "im2";
    const std::string inbox = mailFrom("Ann", {}, "Mon, 1 May 2006");
    const std::string old = mailFrom("Old", {}, std::nullopt);
    std::filesystem::create_directories(store / "Messages" / "3" / "12");
    // Two mails back to back: header 10 reads from offset 0 and header 11 from inbox.size().
    // Header 12 has the location 3 instead, and its mail lies in a file of its own under
    // Messages/3/12.
    test::writeWholeFile(store / "Inbox.imm", inbox + old);
    test::writeWholeFile(store / "Messages" / "3" / "12" / "msg.iml", second);
    test::writeDatabase(
        store / "Containers.db",
        std::string(test::storeSchemaSql) +
            "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0), (2, 1, 0, 'Inbox', "
            "'Inbox', 2), (3, 1, 1, 'Folders', '', 0), (4, 3, 0, 'Work', '', 1);"
            "INSERT INTO Headers VALUES(10, 2, 'Hi', 0, 0, " +
            std::to_string(inbox.size()) + ", 0, 'a'), (11, 2, 'Old', 0, " +
            std::to_string(inbox.size()) + ", " + std::to_string(old.size()) +
            ", 1, 'a'), (12, 4, 'Own', 3, 0, 0, 0, 'a'), (13, 4, 'Away', '../../x', 0, 0, 0, "
            "'a');");
    const test::ProgramResult result =
        kelvane({"repair", "store", store.string(), "--out", out.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Folder paths leave out the root container, and numbering starts again in each folder, so
    // both Inbox and Folders/Work have an eml0.eml.
    EXPECT_EQ(result.out, "Folder        From  Date             Subject  Deleted  Saved as\n"
                          "Inbox         Ann   Mon, 1 May 2006  Hi       no       Inbox/eml0.eml\n"
                          "Inbox         Old                    Old      yes      Inbox/eml1.eml\n"
                          "Folders/Work  Bob                    Own      no       "
                          "Folders/Work/eml0.eml\n"
                          "IncrediMail 2 store: 3 mail(s) saved in 2 folder(s) below " +
                              out.string() + "\n");
    // A header that is passed over is a note on the error stream; the run still ends with 0.
    EXPECT_EQ(result.err, "kelvane: note: header '13': the location '../../x' is no number; "
                          "passed over\n");
    EXPECT_EQ(test::readWholeFile(out / "Inbox" / "eml1.eml"), old);
    EXPECT_EQ(test::readWholeFile(out / "Folders" / "Work" / "eml0.eml"), second);

    const test::ProgramResult only = kelvane({"--json", "repair", "store", store.string(), "--out",
                                              (home / "only").string(), "--deleted", "only"});
    ASSERT_EQ(only.exitStatus, 0) << only.err;
    EXPECT_NE(only.out.find("\"subject\": \"Old\", \"deleted\": true"), std::string::npos)
        << only.out;
    EXPECT_EQ(only.out.find("\"subject\": \"Hi\""), std::string::npos) << only.out;

    // An output folder inside the store is a refused call, status 2; a source without a store,
    // below, is a failed run, status 1.
    EXPECT_EQ(
        kelvane({"repair", "store", store.string(), "--out", (store / "out").string()}).exitStatus,
        2);
    const test::ProgramResult nothing =
        kelvane({"repair", "store", (home / "install").string(), "--out", (home / "o2").string()});
    EXPECT_EQ(nothing.exitStatus, 1);
    EXPECT_NE(nothing.err.find("no IncrediMail store"), std::string::npos) << nothing.err;
}

// The index is still there, so the call is valid and the failure shows only when the mails are
// read: status 1, not 2.
TEST_F(RepairCommandTest, mailboxWithoutItsMessageFileSaysSo) {
    std::filesystem::remove(files.messages);
    const test::ProgramResult result =
        kelvane({"repair", "mailbox", files.index.string(), "--out", out.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("Failed to get messages"), std::string::npos) << result.err;
}

TEST_F(RepairCommandTest, addressBookListsContactsInFileOrderAndWritesTheListing) {
    setUp();
    // The upper-case extension must be accepted like .imb.
    const auto book = home / "mail" / "Contacts.IMB";
    test::writeWholeFile(
        book, test::addressBookFile({test::addressRecordBytes({{1, "Alice"}, {5, "a@x.org"}}),
                                     test::addressRecordBytes({{1, "Bob"}, {20, "Oslo"}})}));
    const test::ProgramResult table =
        kelvane({"repair", "addressbook", book.string(), "--out", out.string()});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    // Only columns that some contact fills are shown: field 1 is the first name, 5 the email and
    // 20 the state. Bob's missing email stays blank to keep Oslo in its column.
    EXPECT_EQ(table.out, "Contact  First Name  Email    State / Province\n"
                         "1        Alice       a@x.org\n"
                         "2        Bob                  Oslo\n"
                         "Repairing of Address Book is completed.\n"
                         "Listing: " +
                             (out / "KVAddBook.txt").string() + "\n");
    // 21 is the length of the expected first line, "First Name : " with 13 characters, "Alice "
    // with 6 and the line end with 2. The listing keeps a space after each value, which the table
    // drops.
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook.txt").substr(0, 21), "First Name : Alice \r\n");
    EXPECT_NE(test::readWholeFile(install / "1.txt").find("Mode Selected : Repair Address Book"),
              std::string::npos);

    const test::ProgramResult json =
        kelvane({"--json", "repair", "addressbook", book.string(), "--out", out.string()});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with(
        "{\"contacts\": [{\"Title\": \" \", \"First Name\": \"Alice \", \"Middle Name\": \" \""))
        << json.out;
    // The JSON uses the field's full name with its number, while the table heads the same column
    // "State / Province".
    EXPECT_NE(json.out.find("\"State / Province 2\": \"Oslo \""), std::string::npos) << json.out;
    // The first listing stays; the second run takes the first free name.
    EXPECT_NE(json.out.find("\"listing\": \"" + (out / "KVAddBook-2.txt").string() + "\"}\n"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook.txt").substr(0, 21), "First Name : Alice \r\n");
}

} // namespace
} // namespace kelvane
