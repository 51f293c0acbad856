/*
 * Runs exportMailboxes on small stores built in temporary folders and checks both the summary it
 * returns and the files it leaves. An export writes each mailbox twice, as an mbox under mbox/ and
 * as single .eml files under eml/, and the two trees follow the folders of the source. The tests
 * cover refused targets, size limits, deleted mails, IncrediMail 2 databases, file names, and the
 * folders that earlier repair and undelete runs leave. Most go through exportInto, which makes the
 * target folder first, and compare folder contents with namesIn.
 */
#include "export/MailExport.h"

#include "export/MboxFormat.h"
#include "platform/MemoryOutputs.h"
#include "support/ExportStore.h"
#include "support/MailboxBuilder.h"
#include "support/StoreDatabaseBuilder.h"

#include <gtest/gtest.h>
#include <set>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// The target is created before the export can refuse it, so a refused export still leaves an empty
// folder. Tests of a refusal therefore look for mbox/ inside it, not for the folder itself.
ExportSummary exportInto(const fs::path& source, const fs::path& out,
                         const ExportOptions& options = {}) {
    fs::create_directories(out);
    std::optional<OutputFolder> folder = OutputFolder::open(out);
    EXPECT_TRUE(folder);
    return exportMailboxes(source, *folder, options);
}

// Lists one level, files and folders alike, so a "Deleted items" folder appears among the mails. A
// set is used because directory_iterator gives its entries in no fixed order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(MailExportTest, refusesToWriteIntoTheStoreOrOverAnEarlierExport) {
    test::TempDir home;
    const test::ExportStore store = test::writeExportStore(home / "store");
    struct Row {
        const char* what;
        fs::path source;
        fs::path out;
        ExportOutcome outcome;
    };
    // The first and third rows name a single store file as the source, yet its folder and the
    // Attachments folder are refused as targets too. The last two rows have a usable target and
    // fail on the source: one path does not exist, the other is a PDF.
    const std::vector<Row> rows = {
        {"the store's folder", store.folder / "Inbox.imh", store.folder,
         ExportOutcome::OutputRefused},
        {"below a store folder", store.folder, store.folder / "Folders" / "Work" / "x",
         ExportOutcome::OutputRefused},
        {"the Attachments folder", store.folder / "Inbox.imh", store.attachments / "out",
         ExportOutcome::OutputRefused},
        {"no such source", home / "nothing", home / "out1", ExportOutcome::SourceUnreadable},
        {"no store file", store.attachments / "report.pdf", home / "out2",
         ExportOutcome::SourceUnreadable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ExportSummary summary = exportInto(row.source, row.out);
        EXPECT_EQ(summary.outcome, row.outcome);
        EXPECT_TRUE(summary.mailboxes.empty());
        // No mbox folder means that the refusal came before any mailbox was begun.
        EXPECT_FALSE(fs::exists(row.out / "mbox"));
    }
    // 932 is not a single-byte code page. This run shares its target with the export that follows,
    // which must complete, so a refusal for the code page may leave nothing there that blocks a
    // later one.
    EXPECT_EQ(exportInto(store.folder, home / "out", ExportOptions{932}).outcome,
              ExportOutcome::UnknownCodePage);

    // A second export into the same folder replaces nothing.
    ASSERT_EQ(exportInto(store.folder, home / "out").outcome, ExportOutcome::Completed);
    // Read before the second run, to compare the bytes with what that run leaves.
    const std::string first = test::readWholeFile(home / "out" / "mbox" / "Inbox.mbox");
    const ExportSummary again = exportInto(store.folder, home / "out");
    EXPECT_EQ(again.outcome, ExportOutcome::OutputRefused);
    EXPECT_EQ(test::readWholeFile(home / "out" / "mbox" / "Inbox.mbox"), first);
}

// The mails the index marks deleted go to "Deleted items" beside their mailbox, named on their
// own; the mailbox keeps the others.
// The .eml file and the mbox get the same woven bytes, a file past the mail's limit left out
// of both and named once.
TEST(MailExportTest, aMailPastItsLimitIsWrittenAlikeToItsFileAndItsMbox) {
    test::TempDir home;
    const test::ExportStore store = test::writeExportStore(home / "store");
    ExportOptions options;
    // The limit holds for each mail on its own: report.pdf is also attached to the mail in Sent
    // and is left out there as well.
    options.weaveLimits.wovenBytesLimit = 2000; // the 3000-byte report.pdf passes it
    const ExportSummary summary = exportInto(store.folder, home / "out", options);
    ASSERT_EQ(summary.mailboxes.size(), 2u);
    const MailboxExport& inbox = summary.mailboxes[0];
    const std::string filesMail = "2006-03-03 0805 Alice - files.eml";
    // Sizes are cut to one decimal, not rounded: 2000 / 1024 is 1.953 and is written as 1.9, 3000
    // / 1024 is 2.929 and is written as 2.9.
    EXPECT_EQ(inbox.attachmentsLeftOut,
              std::vector<std::string>{filesMail + ": report.pdf (2.9 KiB) was left out because "
                                                   "the mail would pass 1.9 KiB with it"});
    // One fewer than the four found without a limit: after the file that is too large, the smaller
    // ones are still woven in.
    EXPECT_EQ(inbox.attachments, 3u);
    EXPECT_EQ(summary.mailboxes[1].attachmentsLeftOut.size(), 1u);
    const std::string mbox = test::readWholeFile(inbox.mboxPath);
    // Each .eml is turned into an mbox entry again and looked for as a whole, so any difference
    // between the two copies of a mail makes the search fail.
    for (const fs::path& mail : fs::directory_iterator(home / "out" / "eml" / "Inbox")) {
        SCOPED_TRACE(mail);
        // appendMboxEntry adds to the string it is given, so each mail needs an empty one.
        std::string entry;
        appendMboxEntry(test::readWholeFile(mail), entry);
        EXPECT_NE(mbox.find(entry), std::string::npos);
    }
    // The mail itself says what was left out, so its reader learns of it without the summary.
    EXPECT_NE(test::readWholeFile(home / "out" / "eml" / "Inbox" / filesMail)
                  .find("The attachment report.pdf (2.9 KiB) was left out"),
              std::string::npos);
}

TEST(MailExportTest, deletedMailsGoToADeletedItemsMailboxBesideTheirOwn) {
    test::TempDir home;
    // The mails differ in their subjects alone, so a subject is enough to tell which mailbox a
    // mail went to.
    const auto mailWith = [](const std::string& subject) {
        test::MailText text;
        text.subject = subject;
        text.body = std::string(200, 'x') + "\r\n";
        return test::mailText(text);
    };
    // The deletion is marked in the index record, not in the mail's text.
    test::RecordFields gone;
    gone.isDeleted = true;
    test::MailboxBuilder mailbox;
    // The deleted mail stands between the two others, so the export must pass over it and go on to
    // the last one.
    mailbox.wholeRecords()
        .message(mailWith("Kept"))
        .message(mailWith("Gone"), gone)
        .message(mailWith("Also kept"));
    mailbox.write(home / "store");
    const ExportSummary summary = exportInto(home / "store", home / "out");
    ASSERT_EQ(summary.outcome, ExportOutcome::Completed);
    // One source mailbox gives two in the summary, the deleted mails right after the mailbox they
    // came from.
    ASSERT_EQ(summary.mailboxes.size(), 2U);
    EXPECT_EQ(summary.mailboxes[0].mails, 2U);
    EXPECT_EQ(summary.mailboxes[1].mails, 1U);
    EXPECT_EQ(summary.mailboxes[1].mboxPath,
              home / "out" / "mbox" / "Inbox" / "Deleted items.mbox");
    const std::string kept = test::readWholeFile(home / "out" / "mbox" / "Inbox.mbox");
    const std::string deleted = test::readWholeFile(summary.mailboxes[1].mboxPath);
    // Both directions are checked: the deleted mail must be in its own mbox and also absent from
    // Inbox.mbox.
    EXPECT_NE(kept.find("Subject: Also kept"), std::string::npos);
    EXPECT_EQ(kept.find("Subject: Gone"), std::string::npos);
    EXPECT_NE(deleted.find("Subject: Gone"), std::string::npos);
    // The deleted mails have a folder inside their mailbox's .eml folder, so its name stands
    // beside the two kept mails.
    EXPECT_EQ(namesIn(home / "out" / "eml" / "Inbox"),
              (std::set<std::string>{"2006-03-03 0805 Alice - Also kept.eml",
                                     "2006-03-03 0805 Alice - Kept.eml", "Deleted items"}));
    EXPECT_NE(test::readWholeFile(home / "out" / "eml" / "Inbox" / "Deleted items" /
                                  "2006-03-03 0805 Alice - Gone.eml")
                  .find("Subject: Gone"),
              std::string::npos);
}

// An IncrediMail 2 store is exported through its database: each folder a mailbox in the
// store's tree, deleted mails beside it, a mail kept in a file of its own included.
TEST(MailExportTest, incrediMail2StoreIsExportedFolderByFolder) {
    test::TempDir home;
    const fs::path store = home / "Store";
    test::MailText text;
    text.subject = "In the inbox";
    const std::string inbox = test::mailText(text);
    text.subject = "Deleted one";
    const std::string gone = test::mailText(text);
    text.subject = "Own file";
    const std::string own = test::mailText(text);
    fs::create_directories(store / "Messages" / "5" / "30");
    // The two mails lie back to back, and the database below finds them by offset and size; their
    // order here must match its rows.
    test::writeWholeFile(store / "Inbox.imm", inbox + gone);
    test::writeWholeFile(store / "Messages" / "5" / "30" / "msg.iml", own);
    // Header row 10 is the mail at offset 0 of the Inbox file; row 11 starts where it ends, at
    // inbox.size(), and is marked deleted. Row 30 belongs to container 3, and its 5 and 30 are the
    // folders that hold msg.iml. Container 3 has container 2 as its parent, which puts Sub below
    // Inbox.
    test::writeDatabase(store / "Containers.db",
                        std::string(test::storeSchemaSql) +
                            "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0), (2, 1, 0, "
                            "'Inbox', 'Inbox', 2), (3, 2, 0, 'Sub', '', 1);"
                            "INSERT INTO Headers VALUES(10, 2, 'a', 0, 0, " +
                            std::to_string(inbox.size()) + ", 0, 'a'), (11, 2, 'b', 0, " +
                            std::to_string(inbox.size()) + ", " + std::to_string(gone.size()) +
                            ", 1, 'a'), (30, 3, 'c', 5, 0, 0, 0, 'a');");
    const ExportSummary summary = exportInto(store, home / "out");
    ASSERT_EQ(summary.outcome, ExportOutcome::Completed);
    // The tree starts with the name of the store's folder, and the container "Root" adds no level
    // of its own.
    const fs::path mbox = home / "out" / "mbox" / "Store";
    EXPECT_EQ(test::readWholeFile(mbox / "Inbox.mbox").find("Deleted one"), std::string::npos);
    EXPECT_NE(test::readWholeFile(mbox / "Inbox.mbox").find("In the inbox"), std::string::npos);
    EXPECT_NE(test::readWholeFile(mbox / "Inbox" / "Deleted items.mbox").find("Deleted one"),
              std::string::npos);
    EXPECT_NE(test::readWholeFile(mbox / "Inbox" / "Sub.mbox").find("Own file"), std::string::npos);
    // The message file is read through the database, not again on its own.
    EXPECT_EQ(summary.mailboxes.size(), 3U);
}

// Each .eml is named by its header, else by what its index record says; mails of one name,
// in any letter case, are kept apart, also when two mailboxes write into one folder.
TEST(MailExportTest, mailFilesAreNamedByTheirHeaderOrIndexAndNeverMeet) {
    test::TempDir home;
    // No mail made here has a Date header, so the date in the expected names has to come from the
    // index record.
    const auto mailWith = [](std::optional<std::string> from, const std::string& subject) {
        test::MailText text;
        text.from = std::move(from);
        text.date = std::nullopt;
        text.subject = subject;
        text.body = std::string(200, 'x') + "\r\n";
        return test::mailText(text);
    };
    // This sender and subject may appear only where the header has none. The first two mails carry
    // the same record and must still be named by their headers.
    test::RecordFields indexed;
    indexed.from = "Bob <bob@example.org>";
    indexed.subject = "From the index";
    test::MailboxBuilder mailbox;
    // The third mail has no sender and an empty subject, and both are taken from the index. The
    // last one's subject looks like a path and must not lead out of the folder.
    mailbox.wholeRecords()
        .message(mailWith("Ann <ann@example.org>", "Same"), indexed)
        .message(mailWith("ANN <ann@example.org>", "SAME"), indexed)
        .message(mailWith(std::nullopt, ""), indexed)
        .message(mailWith("Ann <ann@example.org>", "../../etc/passwd"));
    mailbox.write(home / "store");
    // An earlier run's mails of a folder named like the mailbox go into the same .eml folder.
    test::MailText dated;
    dated.from = "Ann <ann@example.org>";
    dated.subject = "same";
    fs::create_directories(home / "store" / "Inbox");
    test::writeWholeFile(home / "store" / "Inbox" / "eml0.eml", test::mailText(dated));

    const ExportSummary summary = exportInto(home / "store", home / "out");
    ASSERT_EQ(summary.outcome, ExportOutcome::Completed) << summary.reason;
    ASSERT_EQ(summary.mailboxes.size(), 2U);
    EXPECT_EQ(summary.mailboxes[0].mailFiles, 4U);
    EXPECT_EQ(summary.mailboxes[0].mails, 4U);
    EXPECT_EQ(summary.mailboxes[1].mailFiles, 1U);
    // Case is ignored when names are compared but kept when they are written: "Same", "SAME (2)",
    // then "same (3)" from the other mailbox, whose count goes on from the first. In the path-like
    // subject the slashes become hyphens and the leading dots are dropped, which leaves
    // "-..-etc-passwd".
    EXPECT_EQ(namesIn(home / "out" / "eml" / "Inbox"),
              (std::set<std::string>{"2006-03-03 0805 Ann - Same.eml",
                                     "2006-03-03 0805 ANN - SAME (2).eml",
                                     "2006-03-03 0805 Bob - From the index.eml",
                                     "2006-03-03 0805 Ann - -..-etc-passwd.eml",
                                     "2006-03-03 0805 Ann - same (3).eml"}));
}

TEST(MailExportTest, earlierRunsMailsAndListingsAreExportedWithTheirAttachmentFolders) {
    test::TempDir home;
    const fs::path run = home / "run";
    // A repair's save: eml<n>.eml with its attachments in eml<n>/, and its contact listing.
    fs::create_directories(run / "eml10");
    // The mail holds only a placeholder for a.txt; the bytes to weave in lie in the folder named
    // like the mail.
    test::writeWholeFile(
        run / "eml10.eml",
        test::placeholderMail("ten", {{test::attachmentHeader("text/plain", "a.txt"), "a.txt"}}));
    test::writeWholeFile(run / "eml10" / "a.txt", "from the mail's folder");
    // A lower number than eml10 but later in the order of text, so sorting by file name would put
    // the two mails the wrong way round.
    test::writeWholeFile(run / "eml9.eml", "From: x@y\r\nSubject: nine\r\n\r\nbody\r\n");
    test::writeWholeFile(run / "KVAddBook.txt", "First Name : Ann \r\nEmail : ann@x \r\n"
                                                "-----------------------------------\r\n");
    // A folder of the undelete's layout, and an attached mail that is no mail of a mailbox.
    fs::create_directories(run / "mails" / "vol" / "Inbox");
    // A mail file below Attachments belongs to another mail. Taken for a mailbox, it would raise
    // the count of two checked below.
    fs::create_directories(run / "mails" / "vol" / "Attachments");
    test::writeWholeFile(run / "mails" / "vol" / "Inbox" / "eml0.eml", "From: z@y\r\n\r\nz\r\n");
    test::writeWholeFile(run / "mails" / "vol" / "Attachments" / "forwarded.eml",
                         "From: q\r\n\r\n");

    // The target lies inside the source. That is refused for a store's folders but allowed for the
    // folder of an earlier run.
    const ExportSummary summary = exportInto(run, run / "for-mail-programs");
    ASSERT_EQ(summary.outcome, ExportOutcome::Completed) << summary.reason;
    ASSERT_EQ(summary.mailboxes.size(), 2u);
    // Mails directly in the source folder form a mailbox named after that folder, here "run";
    // those further down keep their path below it.
    EXPECT_EQ(summary.mailboxes[0].mboxPath, run / "for-mail-programs" / "mbox" / "run.mbox");
    EXPECT_EQ(summary.mailboxes[0].mails, 2u);
    EXPECT_EQ(summary.mailboxes[0].attachments, 1u);
    EXPECT_EQ(summary.mailboxes[1].mboxPath,
              run / "for-mail-programs" / "mbox" / "mails" / "vol" / "Inbox.mbox");
    EXPECT_EQ(summary.mailboxes[1].mails, 1u);
    // In the order of their numbers, named by their headers.
    const std::string mbox = test::readWholeFile(summary.mailboxes[0].mboxPath);
    EXPECT_LT(mbox.find("Subject: nine"), mbox.find("Subject: ten"));
    // With no Date header the name begins with "(no date)", and a sender without a display name is
    // given by the address.
    EXPECT_EQ(
        namesIn(run / "for-mail-programs" / "eml" / "run"),
        (std::set<std::string>{"(no date) x@y - nine.eml", "2006-03-03 0805 Alice - ten.eml"}));
    ASSERT_EQ(summary.addressBooks.size(), 1u);
    EXPECT_EQ(summary.addressBooks[0].contacts, 1u);
    // Run again on the same folder, the export's own folder is not read as a source.
    const ExportSummary second = exportInto(run, run / "second");
    // By now for-mail-programs holds .eml files that would count as further mailboxes, yet there
    // are still two.
    EXPECT_EQ(second.mailboxes.size(), 2u);
}

TEST(MailExportTest, anUndeletesStoreCopiesAreExportedOnceNotAgainAsItsRepairedMails) {
    test::TempDir home;
    const fs::path run = home / "run";
    // The store's copy lies under files/, and what was repaired from it under mails/ and contacts/
    // with the same path vol/store. That shared path marks them as the same mails and contacts; in
    // the test before, a folder under mails/ without such a copy is exported.
    test::writeExportStore(run / "files" / "vol" / "store");
    fs::create_directories(run / "mails" / "vol" / "store" / "Inbox");
    test::writeWholeFile(run / "mails" / "vol" / "store" / "Inbox" / "eml0.eml", "From: a\r\n\r\n");
    fs::create_directories(run / "contacts" / "vol" / "store" / "Contacts");
    test::writeWholeFile(run / "contacts" / "vol" / "store" / "Contacts" / "KVAddBook.txt",
                         "Email : a@b \r\n");

    const ExportSummary summary = exportInto(run, home / "out");
    // The two mailboxes are the copy's Inbox and Sent. The repaired eml0.eml would have made a
    // third.
    ASSERT_EQ(summary.mailboxes.size(), 2u);
    EXPECT_EQ(summary.mailboxes[0].mboxPath,
              home / "out" / "mbox" / "files" / "vol" / "store" / "Inbox.mbox");
    EXPECT_EQ(summary.mailboxes[0].attachments, 4u);
    ASSERT_EQ(summary.addressBooks.size(), 1u);
    // Two contacts come from the copied address book; the listing under contacts/ has one.
    EXPECT_EQ(summary.addressBooks[0].contacts, 2u);
}

} // namespace
} // namespace kelvane
