/*
 * Writes small mailboxes, reads them through a MailboxRun and checks the resulting rows: sender
 * and date from the message's header, the attachments below it and the number that names the
 * mail's file. Attachment names come from the message text and are looked up in the Attachments
 * folder beside the mailbox, so a listed attachment needs both a name in the mail and an entry in
 * that folder. Two tests go on to save the rows and look at what arrives in the output folder. The
 * fixture's list adds a filler mail at the end, which takes a row and a number as well.
 */
#include "RepairTestSupport.h"
#include "repair/Attachments.h"
#include "repair/SaveMails.h"
#include "support/MailboxBuilder.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MailboxBuilder;
using test::MailText;

// Passing no date leaves the mail without one, which a row shows as an empty cell; leaving the
// argument out gives the default date of MailText.
std::string mailFrom(std::string from, std::vector<std::string> attachments = {},
                     std::optional<std::string> date = MailText{}.date,
                     std::string body = "Body.\r\n") {
    MailText text;
    text.from = std::move(from);
    text.attachmentNames = std::move(attachments);
    text.date = std::move(date);
    text.body = std::move(body);
    return test::mailText(text);
}

class MailListingTest : public testing::Test {
protected:
    // Lists one mailbox of the given mails (plus a second mail so that sizes are plausible).
    test::MailboxFiles list(const std::vector<std::string>& mails, MailboxBuilder mailbox = {}) {
        // The builder is taken by value, so a test can fill it with attachments first and the
        // mails are added to this copy.
        for (const std::string& mail : mails) {
            mailbox.message(mail);
        }
        // The filler comes last, so the mails a test passes in keep their places from 0 on, while
        // run.mails() is one longer than the list given.
        mailbox.message(mailFrom("Filler", {}, MailText{}.date, std::string(400, 'f')));
        const test::MailboxFiles files = mailbox.write(temp / "mail");
        EXPECT_EQ(run.read(files.index).outcome, MessageStoreOutcome::Completed);
        return files;
    }

    // These three must stay in this order: members are initialized as declared, out is built from
    // temp, and run from out.
    test::TempDir temp;
    std::filesystem::path out = temp / "out";
    test::MailboxRun run{out};
};

TEST_F(MailListingTest, senderAndDateComeFromTheHeaderWindow) {
    struct Case {
        std::string name;
        std::string header;
        std::string from;
        std::string date;
    };
    // Unknown stands for a missing From; a From line with nothing after it stays empty. The NUL
    // case is 9 bytes of Date line, the NUL and 11 bytes of From line, 21 in all, so its length
    // must be given. In the last case 1992 filler bytes and the six of "From: " make 1998, which
    // leaves two bytes of the window for the name: "Fa".
    const std::vector<Case> cases = {
        {"both", "From: Alice\r\nDate: Mon, 1 May 2006\r\n", "Alice", "Mon, 1 May 2006"},
        {"no From", "Date: Tue\r\n", "Unknown", "Tue"},
        {"empty From line", "From: \r\nDate: Tue\r\n", "", "Tue"},
        {"no Date", "From: Bob\r\n", "Bob", ""},
        {"X-From matches anywhere", "X-From: Carol\r\n", "Carol", ""},
        {"case matters", "FROM: Dave\r\ndate: Wed\r\n", "Unknown", ""},
        {"no line end runs to the window end", "Date: x\r\nFrom: Eve", "Eve", "x"},
        {"a NUL ends the window", std::string("Date: x\r\n\0From: Eve\r\n", 21), "Unknown", "x"},
        {"only the first 2000 bytes", std::string(1992, 'h') + "From: Far\r\n", "Fa", ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets its own folder and run, so row 0 is this case's mail and not one left
        // from the case before.
        test::TempDir folder;
        test::MailboxRun caseRun(folder / "out");
        MailboxBuilder mailbox;
        mailbox.message(testCase.header + "\r\nbody\r\n").message(std::string(600, 'p'));
        const auto files = mailbox.write(folder.path());
        ASSERT_EQ(caseRun.read(files.index).outcome, MessageStoreOutcome::Completed);
        ASSERT_GE(caseRun.results.rowCount(), 1U);
        EXPECT_EQ(caseRun.cell(0, fromColumn), testCase.from);
        EXPECT_EQ(caseRun.cell(0, dateColumn), testCase.date);
    }
}

TEST_F(MailListingTest, attachmentsTakeRowsBelowTheirMessage) {
    MailboxBuilder mailbox;
    // This puts the files in the store; the mail must name them as well before they are listed.
    mailbox.attachment("a.txt", "12345")
        .attachment("b.pdf", std::string(2048, 'b'))
        .attachment("c.jpg", "");
    const std::string first = mailFrom("Alice", {"a.txt", "b.pdf", "c.jpg"});
    const std::string second = mailFrom("Bob", {}, std::nullopt);
    list({first, second}, mailbox);

    const auto rows = run.rows();
    // Alice's three attachments take three rows, Bob and the filler one each.
    ASSERT_EQ(rows.size(), 5U);
    const std::string emlName = (out / "eml0.eml").string();
    const auto store = temp / "mail" / "Attachments";
    // The first attachment shares the row of its message. The cells after the size are the mail's
    // start and length, the file's place in the store, the place it would be saved to, and the
    // message's own file.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Alice", "Fri, 3 Mar 2006 09:05:07 +0100", "a.txt",
                                                 "5 (Bytes)", "0", std::to_string(first.size()),
                                                 (store / "a.txt").string(),
                                                 (out / "eml0" / "a.txt").string(), emlName}));
    // A further attachment fills just the cells about itself; those about the message stay empty,
    // which keeps the message from appearing twice.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "", "b.pdf", "2048 (Bytes)", "", "",
                                                 (store / "b.pdf").string(),
                                                 (out / "eml0" / "b.pdf").string(), ""}));
    EXPECT_EQ(rows[2][attachmentNameColumn], "c.jpg");
    EXPECT_EQ(rows[2][attachmentSizeColumn], "0 (Bytes)");
    // Bob is the second mail but has row 3, so a row number cannot be used as a mail number; his
    // file is still eml1.eml.
    EXPECT_EQ(rows[3][fromColumn], "Bob");
    EXPECT_EQ(rows[3][dateColumn], "");
    EXPECT_EQ(rows[3][emlNameColumn], (out / "eml1.eml").string());
    EXPECT_EQ(rows[3][attachmentNameColumn], "");
    EXPECT_EQ(run.mails()[0].attachments.size(), 3U);
    // Each mail's rows are announced where they go: three for Alice, one each for Bob and the
    // filler.
    EXPECT_EQ(run.view.insertions(),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {3, 1}, {4, 1}}));
}

// A mail part names its file in name="..." and, as most mail programs write it, again in
// filename="..."; the pattern matches both. Each file is listed once per mail, and a save of
// every row says it saved as many attachments as it left files.
TEST(MailListingAttachments, eachFileIsListedOnceAndCountedOnceWhenSaved) {
    struct Case {
        std::string name;
        std::string parts; // the MIME part headers of the first mail
        std::vector<std::string> listed;
    };
    // The text name="photo.jpg" occurs twice here, the second time as the tail of
    // filename="photo.jpg". That makes two matches for one file.
    const std::string both = "Content-Type: image/jpeg; name=\"photo.jpg\"\r\n"
                             "Content-Disposition: attachment; filename=\"photo.jpg\"\r\n";
    const std::vector<Case> cases = {
        {"name and filename", both, {"photo.jpg"}},
        {"name only", "Content-Type: image/jpeg; name=\"photo.jpg\"\r\n", {"photo.jpg"}},
        {"filename only",
         "Content-Disposition: attachment; filename=\"photo.jpg\"\r\n",
         {"photo.jpg"}},
        {"two files, each named both ways",
         both + "Content-Type: text/plain; name=\"notes.txt\"\r\n"
                "Content-Disposition: attachment; filename=\"notes.txt\"\r\n",
         {"photo.jpg", "notes.txt"}},
        {"one file in two parts", both + both, {"photo.jpg"}},
        {"names that differ in case are two files",
         both + "Content-Type: image/jpeg; name=\"PHOTO.JPG\"\r\n",
         {"photo.jpg", "PHOTO.JPG"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir folder;
        const std::filesystem::path out = folder / "out";
        std::filesystem::create_directories(out);
        MailboxBuilder mailbox;
        // photo.jpg and PHOTO.JPG have to be two files in the store and again in the output
        // folder, so the last case needs a file system that tells case apart.
        mailbox.attachment("photo.jpg", "jpeg bytes")
            .attachment("PHOTO.JPG", "JPEG")
            .attachment("notes.txt", "notes");
        mailbox.message("From: A\r\nMIME-Version: 1.0\r\n\r\n--b\r\n" + testCase.parts +
                        "\r\nAAAA\r\n--b--\r\n");
        // A second mail names photo.jpg too: it has a copy of its own.
        mailbox.message("From: B\r\n\r\n--b\r\n" + both + "\r\nAAAA\r\n--b--\r\n");
        mailbox.message(mailFrom("Filler", {}, MailText{}.date, std::string(400, 'f')));
        const test::MailboxFiles files = mailbox.write(folder / "mail");
        test::MailboxRun run(out);
        ASSERT_EQ(run.read(files.index).outcome, MessageStoreOutcome::Completed);
        ASSERT_EQ(run.mails().size(), 3U);

        std::vector<std::string> listed;
        for (std::size_t row = 0; row < run.results.rowCount(); ++row) {
            // Only rows of the first mail are collected, since the second mail has a photo.jpg of
            // its own that would look like a duplicate.
            if (run.results.row(row).mailIndex == 0) {
                listed.push_back(run.cell(row, attachmentNameColumn));
            }
        }
        EXPECT_EQ(listed, testCase.listed);
        // The two extra rows are the second mail with its photo.jpg and the filler, which has no
        // attachment but still takes a row.
        EXPECT_EQ(run.results.rowCount(), testCase.listed.size() + 2);

        const SaveResult saved =
            saveTickedRows(run.results, run.allRows(), {files.messages, out}, run.view);
        EXPECT_TRUE(saved.failures.empty());
        std::size_t filesLeft = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            // The comparison adds 1 for a regular file that is not a saved message. Folders count
            // as 0, so what remains is the attachments in all mail folders.
            filesLeft += entry.is_regular_file() && entry.path().extension() != ".eml";
        }
        // The one more is the second mail's copy. It goes into that mail's own folder, so it does
        // not overwrite the first mail's file of the same name.
        EXPECT_EQ(filesLeft, testCase.listed.size() + 1);
        // The reported number is held against the files really on disk: with two files in the
        // first mail it must say 3. The trailing spaces are part of the message.
        EXPECT_EQ(saveCompletionMessages(saved).front(),
                  std::to_string(filesLeft) + " Attachment(s) saved successfully     ");
    }
}

// An attachment the store holds as a link or a folder is named on its row with the reason, not
// left out without a word; the save copies only what was read. One not there at all is not
// listed.
TEST_F(MailListingTest, anAttachmentNotReadIsNamedWithTheReason) {
    MailboxBuilder mailbox;
    mailbox.attachment("real.txt", "12345");
    mailbox.message(mailFrom("Alice", {"real.txt", "link.txt", "dir.txt", "gone.txt"}));
    mailbox.message(mailFrom("Filler", {}, MailText{}.date, std::string(400, 'f')));
    const test::MailboxFiles files = mailbox.write(temp / "mail");
    // The mailbox is written first because the link goes into the store folder it creates. The
    // link points at real.txt in the same folder, so even a link to a readable file in the store
    // is not followed.
    std::filesystem::create_symlink("real.txt", files.attachments / "link.txt");
    std::filesystem::create_directory(files.attachments / "dir.txt");
    ASSERT_EQ(run.read(files.index).outcome, MessageStoreOutcome::Completed);

    const auto rows = run.rows();
    // At least three rows are needed for the comparisons below; the filler's row comes after them.
    ASSERT_GE(rows.size(), 3U);
    struct Row {
        const char* name;
        const char* size;
    };
    const Row expected[] = {{"real.txt", "5 (Bytes)"},
                            {"link.txt", "not read: is a link"},
                            {"dir.txt", "not read: is a folder"}};
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        SCOPED_TRACE(expected[row].name);
        EXPECT_EQ(rows[row][attachmentNameColumn], expected[row].name);
        EXPECT_EQ(rows[row][attachmentSizeColumn], expected[row].size);
    }
    // The link and the folder count as attachments of the mail, but gone.txt, which the mail names
    // too, does not.
    EXPECT_EQ(run.mails()[0].attachments.size(), 3U);

    // Rows 0 to 2 are Alice's, so the save is asked for the two unread entries as well.
    const std::vector<std::size_t> all{0, 1, 2};
    std::filesystem::create_directories(out);
    const SaveResult saved = saveTickedRows(run.results, all, {files.messages, out}, run.view);
    // Entries that were not read are passed over by the save without being reported as failures.
    for (const SaveFailure& failure : saved.failures) {
        ADD_FAILURE() << failure.path << ": " << failure.reason;
    }
    ASSERT_EQ(saved.attachmentFiles.size(), 1U);
    EXPECT_EQ(saved.attachmentFiles.front().path, out / "eml0" / "real.txt");
    EXPECT_FALSE(std::filesystem::exists(out / "eml0" / "link.txt"));
}

TEST_F(MailListingTest, onlyPlainNamesOfFilesInTheStoreAreListed) {
    MailboxBuilder mailbox;
    mailbox.attachment("kept.txt", "k");
    const auto mailFolder = temp / "mail";
    // Files a hostile name would reach if it were joined to the store as it stands.
    std::filesystem::create_directories(mailFolder);
    // From inside the Attachments folder, "../x" would lead to this file.
    test::writeWholeFile(mailFolder / "x", "outside");
    test::writeWholeFile(mailFolder / "Attachments..x", "odd");
    // In the store, but no regular file of its own: a link that leads out, and a folder.
    std::filesystem::create_directories(mailFolder / "Attachments");
    // The link and the folder are put in place before list writes the mailbox and reads it, so the
    // reader meets them in the store.
    std::filesystem::create_symlink(mailFolder / "x", mailFolder / "Attachments" / "link.txt");
    std::filesystem::create_directory(mailFolder / "Attachments" / "folder");
    // The name of 2000 letters passes as plain text but has no file behind it, so it is not
    // listed, just like missing.txt.
    const std::vector<std::string> names = {
        "../x",     "..\\x",  "/etc/passwd", "C:\\x",     "C:x",         "",
        ".",        "..",     "Attachments", "a\x01.txt", "missing.txt", std::string(2000, 'n'),
        "link.txt", "folder", "kept.txt"};
    std::string message = "From: A\r\nMIME-Version: 1.0\r\n\r\n";
    for (const std::string& name : names) {
        message += "Content-Type: x; name=\"" + name + "\"\r\n";
    }
    list({message}, mailbox);
    // The link and the folder are named with the reason they are not read; only kept.txt is.
    const std::vector<AttachmentItem>& listed = run.mails()[0].attachments;
    // Of the fifteen names three are listed, in the order in which the message names them.
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].name, "link.txt");
    EXPECT_EQ(listed[0].notRead, "is a link");
    EXPECT_EQ(listed[1].name, "folder");
    EXPECT_EQ(listed[1].notRead, "is a folder");
    EXPECT_EQ(listed[2].name, "kept.txt");
    EXPECT_EQ(listed[2].notRead, "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The check judges the name alone and does not look in the store, so missing.txt passes.
        // Six names pass; those with a slash, backslash, colon or control character, the empty one
        // and the dot names do not.
        EXPECT_EQ(isPlainFileName(name), name == "missing.txt" || name == "kept.txt" ||
                                             name == "Attachments" || name == "link.txt" ||
                                             name == "folder" || name.size() == 2000);
    }
}

TEST_F(MailListingTest, aStoreThatIsALinkListsNothing) {
    test::TempDir elsewhere;
    test::writeWholeFile(elsewhere / "kept.txt", "k");
    std::filesystem::create_directories(temp / "mail");
    // The named file does exist behind the link, so an empty list can only come from the store
    // itself being a link.
    std::filesystem::create_directory_symlink(elsewhere.path(), temp / "mail" / "Attachments");
    list({mailFrom("A", {"kept.txt"})});
    // The mail is listed all the same, with the filler as the second; only its attachment is
    // missing.
    ASSERT_EQ(run.mails().size(), 2U);
    EXPECT_TRUE(run.mails()[0].attachments.empty());
}

TEST_F(MailListingTest, aNameRunningPastTheMessageEndsTheSearch) {
    MailboxBuilder mailbox;
    // Both files are in the store, and the messages lie next to each other, so a search that ran
    // on past the first would read "b.t" and "xt" as b.txt and find it.
    mailbox.attachment("a.txt", "a").attachment("b.txt", "b");
    // The first message's last name has no closing quote inside it; the quote of the next
    // message must not complete it.
    list({"From: A\r\n\r\nname=\"a.txt\" name=\"b.t", "xt\"\r\n"}, mailbox);
    ASSERT_GE(run.mails().size(), 2U);
    ASSERT_EQ(run.mails()[0].attachments.size(), 1U);
    EXPECT_EQ(run.mails()[0].attachments[0].name, "a.txt");
    // The second message holds the closing quote but no name= of its own.
    EXPECT_TRUE(run.mails()[1].attachments.empty());
}

// Numbers that an earlier run's files or folders hold are passed over; names this program
// would not write ("eml05", "eml3.txt", "emlx") take nothing.
TEST_F(MailListingTest, numbersTakenByEarlierFilesArePassedOver) {
    std::filesystem::create_directories(out / "eml2");
    // These must be there before the mailbox is read, since the numbers are given out then. The
    // bare eml3 is a file, yet it stands where mail 3 would need its attachment folder.
    for (const char* name : {"eml0.eml", "eml05.eml", "eml1.txt", "emlx.eml", "eml3"}) {
        test::writeWholeFile(out / name, "earlier");
    }
    list({mailFrom("A"), mailFrom("B"), mailFrom("C")});
    std::vector<std::uint64_t> numbers;
    for (const MailItem& mail : run.mails()) {
        numbers.push_back(mail.number);
    }
    // 0 is held by eml0.eml, 2 by the folder and 3 by the file eml3, so A gets 1, B 4, C 5 and the
    // filler 6. Neither eml1.txt nor eml05.eml keeps 1 or 5 from being used.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 4, 5, 6}));
    EXPECT_EQ(run.results.emlPath(run.mails()[0]), out / "eml1.eml");
}

} // namespace
} // namespace kelvane
