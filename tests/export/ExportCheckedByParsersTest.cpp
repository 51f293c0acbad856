// The export read back by parsers that are not ours (Python's email and mailbox packages,
// vobject, csv), run as a separate program; skipped when python3 or vobject is missing.
#include "export/MailExport.h"
#include "support/ExportStore.h"
#include "support/RunProgram.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// Writes a fresh store and exports it before each test, so the tests share no files. The paths
// below are what the export is expected to name its files; the first test compares the summary
// with them, the second hands them to the outside parsers.
class ExportCheckedByParsersTest : public testing::Test {
protected:
    void SetUp() override {
        store = test::writeExportStore(home / "store");
        fs::create_directories(out);
        std::optional<OutputFolder> folder = OutputFolder::open(out);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // completed export.
        ASSERT_TRUE(folder);
        summary = exportMailboxes(store.folder, *folder);
        ASSERT_EQ(summary.outcome, ExportOutcome::Completed) << summary.reason;
    }

    // Members are initialized in the order of declaration: out needs home, inboxFolder needs out,
    // and the mail paths need inboxFolder. Moving one above its source would use it before it is
    // built.
    test::TempDir home;
    fs::path out = home / "out";
    fs::path inboxFolder = out / "eml" / "Inbox";
    // The mails by their dates (in UTC), senders and subjects.
    fs::path filesMail = inboxFolder / "2006-03-03 0805 Alice - files.eml";
    fs::path plainMail = inboxFolder / "2006-03-04 1500 Bob - plain.eml";
    fs::path inlineMail = inboxFolder / "(no date) Carol - inline.eml";
    fs::path sentMail =
        out / "eml" / "Folders" / "Work" / "Sent" / "2006-03-03 0805 Alice - sent.eml";
    test::ExportStore store;
    ExportSummary summary;
};

TEST_F(ExportCheckedByParsersTest, countsWhatItWroteAndNamesTheMissingFile) {
    ASSERT_EQ(summary.mailboxes.size(), 2u);
    const MailboxExport& inbox = summary.mailboxes[0];
    const MailboxExport& sent = summary.mailboxes[1];
    EXPECT_EQ(sent.mboxPath, out / "mbox" / "Folders" / "Work" / "Sent.mbox");
    EXPECT_EQ(inbox.mboxPath, out / "mbox" / "Inbox.mbox");
    EXPECT_TRUE(inbox.mboxWritten);
    EXPECT_EQ(inbox.mails, 3u);
    EXPECT_EQ(inbox.mailFiles, 3u);
    EXPECT_EQ(inbox.attachments, 4u);
    // The missing file is reported under its mail's file name and is not among the 4 attachments
    // counted; the mail itself is still written.
    EXPECT_EQ(inbox.missingAttachments,
              std::vector<std::string>{filesMail.filename().string() + ": gone.doc"});
    EXPECT_TRUE(inbox.placeholdersLeft.empty());
    EXPECT_TRUE(inbox.failures.empty());
    EXPECT_EQ(sent.mails, 1u);
    EXPECT_EQ(sent.attachments, 1u);
    ASSERT_EQ(summary.addressBooks.size(), 1u);
    EXPECT_TRUE(summary.addressBooks[0].isWritten);
    EXPECT_EQ(summary.addressBooks[0].contacts, 2u);
    // 30 bytes reach to the end of the sender's address, so a line put in front of the mail would
    // show here.
    EXPECT_EQ(summary.addressBooks[0].vcardPath, out / "contacts" / "Contacts.vcf");
    // A mail that was complete already is written byte for byte.
    EXPECT_EQ(test::readWholeFile(inlineMail).substr(0, 30), "From: Carol <carol@example.org");
}

TEST_F(ExportCheckedByParsersTest, mailProgramsParsersReadEveryFileBack) {
    if (!fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const fs::path& first = filesMail;
    // One check a line: its kind, then its arguments, parted by tabs because the mail names
    // contain spaces.
    const fs::path manifest = home / "manifest.txt";
    std::ofstream lines(manifest, std::ios::binary);
    for (const fs::path& mail : {first, plainMail, inlineMail, sentMail}) {
        lines << "eml\t" << mail.string() << '\n';
    }
    const fs::path attachments = store.attachments;
    // An attachment line gives the mail, the name the attachment has in it and the store's file.
    // The two names can differ: the file "letter" is attached as "letter.". An mbox line lists the
    // mails after the mbox.
    lines << "attachment\t" << first.string() << "\treport.pdf\t"
          << (attachments / "report.pdf").string() << '\n'
          << "attachment\t" << first.string() << "\tdeep.bin\t"
          << (attachments / "sub" / "deep.bin").string() << '\n'
          << "attachment\t" << first.string() << "\tliste \xC3\xA9t\xC3\xA9.txt\t"
          << (attachments / "liste \xC3\xA9t\xC3\xA9.txt").string() << '\n'
          << "attachment\t" << first.string() << "\tletter.\t" << (attachments / "letter").string()
          << '\n'
          << "missing\t" << first.string() << "\tgone.doc\n"
          << "attachment\t" << sentMail.string() << "\treport.pdf\t"
          << (attachments / "report.pdf").string() << '\n'
          << "mbox\t" << (out / "mbox" / "Inbox.mbox").string() << '\t' << first.string() << '\t'
          << plainMail.string() << '\t' << inlineMail.string() << '\n'
          << "mbox\t" << (out / "mbox" / "Folders" / "Work" / "Sent.mbox").string() << '\t'
          << sentMail.string() << '\n'
          << "vcf\t" << (out / "contacts" / "Contacts.vcf").string() << "\t2\n"
          << "csv\t" << (out / "contacts" / "Contacts.csv").string() << "\t2\n";
    // Closing flushes the stream; without it the program started next could find the manifest cut
    // short.
    lines.close();

    const test::ProgramResult checked =
        test::runProgram("/usr/bin/python3", {KELVANE_EXPORT_CHECKS, manifest.string()});
    // Status 77 asks for a skip, with the reason in the output. It must be looked at before the
    // check for 0, which would count it as a failure.
    if (checked.exitStatus == 77) {
        GTEST_SKIP() << checked.out;
    }
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
    std::cout << checked.out;
}

} // namespace
} // namespace kelvane
