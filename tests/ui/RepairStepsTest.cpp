// The repair modes in the wizard: the repair paths step's checks, and the results dialog over
// mailboxes and an address book built by the test support: the listing, Stop, Save Data with
// Select All, one mail opened on its own, the contact listing shown.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/PercentProgressBar.h"
#include "job/RecoveryMode.h"
#include "support/AddressBookBytes.h"
#include "support/MailboxBuilder.h"
#include "support/StoreMailbox.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Builds the text of one mail. The tests call it a second time with the same arguments to get the
// bytes they expect in a saved or opened mail, so its result must depend on its arguments alone.
std::string mailFrom(const std::string& from, std::vector<std::string> attachments = {}) {
    test::MailText text;
    text.from = from;
    text.attachmentNames = std::move(attachments);
    return test::mailText(text);
}

// A mailbox of `count` mails; the first carries two attachments.
test::MailboxFiles writeMailbox(const std::filesystem::path& folder, int count) {
    // The two attachments are added once to the mailbox, and only the first mail names them. Saved
    // files are later compared with these exact contents.
    test::MailboxBuilder mailbox;
    mailbox.attachment("a.txt", "attachment a").attachment("b.bin", "bb");
    mailbox.message(mailFrom("Alice <a@x.org>", {"a.txt", "b.bin"}));
    // Starts at 1 because Alice's mail is already in, so a count of 3 gives Alice, "Sender 1" and
    // "Sender 2". The sender's number is thus the mail's position counted from zero, which the
    // checks on saved files rely on. A count below 1 would still write Alice's mail.
    for (int i = 1; i < count; ++i) {
        mailbox.message(mailFrom("Sender " + std::to_string(i)));
    }
    return mailbox.write(folder);
}

// Sets what both ways of testing share: the mode, the install folder and the wizard depth. Source
// path, repair folder and repair kind stay unset here. Tests that go through the paths step leave
// them to it, and tests that build the results dialog directly must fill them in first.
void prepareRepair(test::WizardFixture& wizard, bool addressBook) {
    chooseMode(wizard.job,
               addressBook ? RecoveryMode::RepairAddressBook : RecoveryMode::RepairIncredimailFile);
    wizard.job.installFolder = wizard.installFolder.path().string();
    wizard.state.wizardDepth = 1;
}

// Waits until the dialog's worker is done and the completion message has been answered.
void waitForIdle(ResultsDialog* dialog) {
    // All the conditions are needed: the worker may have ended while the button is still disabled
    // or still carries its stop label. The macro keeps the event loop running between tries, so
    // the dialog can go on. On a timeout it returns from this helper only, and the caller
    // continues with the failure recorded.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isWorking() && dialog->mainButton()->isEnabled() &&
                                 (dialog->mainButton()->text() == QLatin1String("&Save Data") ||
                                  dialog->mainButton()->text() == QLatin1String("&Show Data")),
                             10000);
}

// Counts the .txt files directly in the folder whose names begin with a digit, so a listing such
// as KVAddBook.txt would not count. Subfolders are not searched.
int reportsIn(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The suffix test comes first and guarantees a non-empty name before name[0] is read. The
        // cast is needed because std::isdigit is undefined for negative char values. The bool adds
        // 0 or 1.
        count += name.ends_with(".txt") && std::isdigit(static_cast<unsigned char>(name[0]));
    }
    return count;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own wizard fixture, so prompts, shell requests and
// folders do not carry over from one to the next.
class RepairStepsTest : public QObject {
    Q_OBJECT
private slots:
    // The first column selects the setup in the test body; the second is the beginning of the
    // message expected last. A new situation needs a row here and, unless the default setup suits
    // it, a branch there.
    void nextRefusesWhatCannotBeRepaired_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no source") << "empty"
                                   << "Enter Source Path";
        QTest::newRow("source missing") << "missing"
                                        << "Source path doesn't exist";
        // The trailing spaces belong to the expected text, since the prefix comparison includes
        // them.
        QTest::newRow("not a mailbox") << "extension"
                                       << "Invalid source path          ";
        // An upper-case extension passes the check and reaches the create question.
        QTest::newRow("upper-case extension, folder not created")
            << "uppercase"
            << "Destination path doesn't exists. Do you want to create this path ?";
        // This situation has no branch in the test body: the source is the valid index, no output
        // is chosen, and the prompt answer keeps the fixture's default.
        QTest::newRow("output folder not created")
            << "declined"
            << "Destination path doesn't exists. Do you want to create this path ?";
        QTest::newRow("output cannot be made") << "impossible"
                                               << "Error Creating Path";
        QTest::newRow("output is the store's folder") << "same"
                                                      << "Source and Repaired path cannot be same.";
        QTest::newRow("output inside the store's Attachments")
            << "attachments"
            << "the output folder must not be the source's Attachments folder or lie inside it";
    }
    // Starts from a valid mailbox and spoils one thing per row, clicks Next, then checks three
    // things: the last message, that the step stays usable, and that no output folder was made.
    void nextRefusesWhatCannotBeRepaired() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        test::WizardFixture wizard;
        prepareRepair(wizard, false);
        const test::MailboxFiles files = writeMailbox(wizard.installFolder / "mail", 2);
        test::writeWholeFile(wizard.installFolder / "mail" / "notes.txt", "x");
        QString source = QString::fromStdString(files.index.string());
        QString output;
        if (situation == "missing") {
            source = QString::fromStdString((wizard.installFolder / "gone.imh").string());
        } else if (situation == "extension") {
            source = QString::fromStdString((wizard.installFolder / "mail" / "notes.txt").string());
        } else if (situation == "uppercase") {
            std::filesystem::copy_file(files.index, wizard.installFolder / "mail" / "INBOX.IMH");
            source = QString::fromStdString((wizard.installFolder / "mail" / "INBOX.IMH").string());
        } else if (situation == "impossible") {
            // The output lies below notes.txt, which is a regular file, so the folder cannot be
            // created even when the create question is answered with yes.
            wizard.prompts.answerYes = true;
            output = QString::fromStdString(
                (wizard.installFolder / "mail" / "notes.txt" / "x").string());
        } else if (situation == "same") {
            output = QString::fromStdString((wizard.installFolder / "mail").string());
        } else if (situation == "attachments") {
            output = QString::fromStdString((files.attachments / "out").string());
        }
        RepairPathsStep step(wizard.context);
        step.show();
        QVERIFY(QTest::qWaitForWindowActive(&step));
        // For "empty" the browse is skipped so that the source field is never filled.
        if (situation != "empty") {
            wizard.shell.chosenFile = source;
            step.runSourceBrowse();
            QCOMPARE(step.sourceField()->text(), source);
        }
        // With no output chosen here, the step keeps the folder it proposes itself.
        if (!output.isEmpty()) {
            wizard.shell.chosenFolder = output;
            step.runOutputBrowse();
        }
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        // Must come before the next check, because back() on an empty container is undefined.
        QVERIFY(!wizard.prompts.shown.empty());
        QVERIFY2(wizard.prompts.shown.back().text.startsWith(message),
                 qPrintable(wizard.prompts.shown.back().text));
        QVERIFY(step.isVisible());
        QVERIFY(step.frame().nextButton->isEnabled());
        // A refusal must leave the disk as it was: neither the proposed folder nor the one inside
        // Attachments may exist, whichever row is running.
        QVERIFY(!std::filesystem::exists(wizard.installFolder / "mail" / "Repair"));
        QVERIFY(!std::filesystem::exists(files.attachments / "out"));
    }

    // The whole repair: choose the index (the "Repair" folder beside it is proposed and made),
    // list, tick all, save; every mail and attachment byte-exact, a report from the dialog and
    // one more once it has closed.
    void mailboxRepairSavesEveryMailWithItsAttachments() {
        test::WizardFixture wizard;
        prepareRepair(wizard, false);
        const test::MailboxFiles files = writeMailbox(wizard.installFolder / "mail", 3);
        wizard.shell.chosenFile = QString::fromStdString(files.index.string());
        wizard.prompts.answerYes = true;
        const std::filesystem::path out = wizard.installFolder / "mail" / "Repair";
        bool saved = false;
        // The callback has to be registered before runNext, because it drives the dialog while
        // that call is still running. The results are checked as soon as runNext returns.
        test::whenShown<ResultsDialog>([&](ResultsDialog* dialog) {
            waitForIdle(dialog);
            QCOMPARE(dialog->mainButton()->text(), QStringLiteral("&Save Data"));
            // A mail takes one row per attachment, and one row if it has none: 2 for Alice, 1 for
            // "Sender 1" and 1 for "Sender 2" make 4.
            QCOMPARE(dialog->list()->rowCount(), 4);
            QVERIFY(dialog->selectAllBox()->isVisible());
            QTest::mouseClick(dialog->selectAllBox(), Qt::LeftButton);
            QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
            waitForIdle(dialog);
            // A failed QCOMPARE or QVERIFY above leaves the callback early, so this flag stays
            // false and the check after runNext fails too.
            saved = true;
            dialog->runClose();
        });
        RepairPathsStep step(wizard.context);
        step.show();
        step.runSourceBrowse();
        QCOMPARE(step.outputField()->text(), QString::fromStdString(out.string()));
        step.runNext();
        QVERIFY(saved);
        // Saved mails are numbered from zero in mailbox order, so eml0 is Alice's and eml2 is from
        // "Sender 2". Attachments go into a folder named after their mail.
        QCOMPARE(test::readWholeFile(out / "eml0.eml"),
                 mailFrom("Alice <a@x.org>", {"a.txt", "b.bin"}));
        QCOMPARE(test::readWholeFile(out / "eml2.eml"), mailFrom("Sender 2"));
        QCOMPARE(test::readWholeFile(out / "eml0" / "a.txt"), std::string("attachment a"));
        QCOMPARE(test::readWholeFile(out / "eml0" / "b.bin"), std::string("bb"));
        QStringList texts;
        for (const test::ShownPrompt& prompt : wizard.prompts.shown) {
            texts << prompt.text;
        }
        // QStringList::contains compares whole strings, so the padding at the end of both messages
        // has to match exactly.
        QVERIFY2(texts.contains("2 Attachment(s) saved successfully     ") &&
                     texts.contains("3 Mail(s) saved successfully           "),
                 qPrintable(texts.join('|')));
        // The saved mails as a mail program imports them, beside them, and the folder shown.
        const std::filesystem::path forMailPrograms = out / "for-mail-programs";
        QCOMPARE(test::filesIn(forMailPrograms / "eml", ".eml").size(), std::size_t(3));
        QCOMPARE(test::filesIn(forMailPrograms / "mbox", ".mbox").size(), std::size_t(1));
        // The texts are joined first because the path is only part of a message, and a search of
        // the list itself would need the entire text.
        QVERIFY2(texts.join('|').contains(QString::fromStdString(forMailPrograms.string())),
                 qPrintable(texts.join('|')));
        QVERIFY(wizard.shell.requests.contains(QStringLiteral("folder:") +
                                               QString::fromStdString(out.string())));
        QCOMPARE(reportsIn(wizard.installFolder.path()), 2);
        QCOMPARE(wizard.job.repairedFilePath, (out / "Inbox.imh").string());
        QCOMPARE(wizard.state.focusPosition, int(RepairPathsStep::ReportPosition));
    }

    // Stop answered No lets the listing complete; Yes ends it with no report and leaves only
    // Close. The question is answered while the worker waits on its first row.
    void stopQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void stopQuestion() {
        QFETCH(bool, yes);
        test::WizardFixture wizard;
        prepareRepair(wizard, false);
        const test::MailboxFiles files = writeMailbox(wizard.installFolder / "mail", 40);
        // The dialog is built without the paths step here, so the test fills in the job and
        // creates the output folder itself.
        wizard.job.sourcePath = files.index.string();
        wizard.job.repairFolder = (wizard.installFolder / "out").string();
        wizard.job.repairKind = "REPAIR";
        std::filesystem::create_directories(wizard.job.repairFolder);
        wizard.prompts.answerYes = yes;
        ResultsDialog dialog(wizard.context);
        bool asked = false;
        // Connected before show so that the first row is not missed. The flag is set before the
        // button is run, so rows inserted meanwhile or afterwards do not press it again.
        QObject::connect(dialog.list()->model(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
            if (!asked) {
                asked = true;
                dialog.runMainButton();
            }
        });
        dialog.show();
        // Testing the flag as well keeps this from passing before the listing has begun, when no
        // worker is running yet.
        QTRY_VERIFY_WITH_TIMEOUT(asked && !dialog.isWorking(), 10000);
        QCOMPARE(wizard.prompts.shown.front().text,
                 QStringLiteral("Do you want to terminate current process?"));
        if (yes) {
            // Gives late events time to arrive, so that a message or a re-enabled button appearing
            // after the stop would be caught below.
            QTest::qWait(50);
            QVERIFY(!dialog.mainButton()->isEnabled());
            QCOMPARE(dialog.mainButton()->text(), QStringLiteral("&Stop Searching"));
            QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
            QCOMPARE(reportsIn(wizard.installFolder.path()), 0);
            // The full listing has 41 rows, 2 for the first mail and 39 for the others, so fewer
            // rows show that it ended early.
            QVERIFY(dialog.list()->rowCount() < 41);
        } else {
            waitForIdle(&dialog);
            QCOMPARE(dialog.list()->rowCount(), 41);
            QCOMPARE(reportsIn(wizard.installFolder.path()), 1);
        }
        dialog.runClose();
    }

    // A double-click opens one mail, written into the dialog's private folder; an
    // attachment-only row opens nothing. Select All counts rows: one mail with two
    // attachments takes two.
    void oneMailOpensFromAPrivateFolder() {
        test::WizardFixture wizard;
        prepareRepair(wizard, false);
        const test::MailboxFiles files = writeMailbox(wizard.installFolder / "mail", 1);
        wizard.job.sourcePath = files.index.string();
        wizard.job.repairFolder = (wizard.installFolder / "out").string();
        wizard.job.repairKind = "REPAIR";
        std::filesystem::create_directories(wizard.job.repairFolder);
        ResultsDialog dialog(wizard.context);
        dialog.show();
        waitForIdle(&dialog);
        QCOMPARE(dialog.list()->rowCount(), 2);
        QVERIFY(dialog.selectAllBox()->isVisible());
        dialog.showMail(1); // the second attachment's row
        QVERIFY(wizard.shell.requests.isEmpty());
        dialog.showMail(0);
        const QString shown = dialog.previewFolder() + QStringLiteral("/mail.eml");
        // Comparing the whole list also proves that the attachment row added no request.
        QCOMPARE(wizard.shell.requests, QStringList{QStringLiteral("document:") + shown});
        // Masks out the three permissions that must be absent; the result must be empty.
        QCOMPARE(QFileInfo(dialog.previewFolder()).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(test::readWholeFile(shown.toStdString()),
                 mailFrom("Alice <a@x.org>", {"a.txt", "b.bin"}));
        dialog.runClose();
    }

    // Close while a save runs stops it at its next mail and waits for it: the mails completed
    // stay, no partial or hidden file is left, nothing more is said.
    void closeDuringASaveWaitsForIt() {
        test::WizardFixture wizard;
        prepareRepair(wizard, false);
        const test::MailboxFiles files = writeMailbox(wizard.installFolder / "mail", 60);
        const std::filesystem::path out = wizard.installFolder / "out";
        wizard.job.sourcePath = files.index.string();
        wizard.job.repairFolder = out.string();
        wizard.job.repairKind = "REPAIR";
        std::filesystem::create_directories(out);
        ResultsDialog dialog(wizard.context);
        dialog.show();
        waitForIdle(&dialog);
        // Taken after the listing, so that its own messages are not counted against the close.
        const std::size_t promptsBefore = wizard.prompts.shown.size();
        QTest::mouseClick(dialog.selectAllBox(), Qt::LeftButton);
        bool closeAsked = false;
        // Connected only now, so progress made by the listing is not seen. The first value above
        // zero means the save has begun.
        QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, &dialog,
                         [&](int value) {
                             if (!closeAsked && value > 0) {
                                 closeAsked = true;
                                 // The zero timer runs the close from the event loop, after the
                                 // progress bar has finished emitting its signal, and not from
                                 // inside that signal.
                                 QTimer::singleShot(0, &dialog, [&] { dialog.runClose(); });
                             }
                         });
        QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
        QVERIFY(!dialog.isWorking());
        QCOMPARE(wizard.prompts.shown.size(), promptsBefore);
        int mails = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            QVERIFY2(!name.starts_with('.'), name.c_str());
            mails += name.ends_with(".eml");
        }
        // Reaching 60 would mean the save ran to its end and the close stopped nothing.
        QVERIFY(mails < 60);
    }

    // Lists a book of two contacts and then presses the main button, which opens the listing file
    // already written to the output folder.
    void addressBookShowsItsListing() {
        test::WizardFixture wizard;
        prepareRepair(wizard, true);
        const std::filesystem::path book = wizard.installFolder / "book" / "Contacts.imb";
        std::filesystem::create_directories(book.parent_path());
        test::writeWholeFile(book, test::addressBookFile({test::addressRecordBytes({{1, "Alice"}}),
                                                          test::addressRecordBytes({{1, "Bob"}})}));
        wizard.job.sourcePath = book.string();
        wizard.job.repairFolder = (wizard.installFolder / "out").string();
        wizard.job.repairKind = "ADDRESS_EXTRACT";
        std::filesystem::create_directories(wizard.job.repairFolder);
        ResultsDialog dialog(wizard.context);
        dialog.show();
        waitForIdle(&dialog);
        QCOMPARE(dialog.list()->rowCount(), 2);
        // Bob is the second record in the file but is expected in the first row, and the trailing
        // space is part of the cell's text.
        QCOMPARE(dialog.list()->item(0, 1)->text(), QStringLiteral("Bob "));
        QCOMPARE(dialog.mainButton()->text(), QStringLiteral("&Show Data"));
        // Its contacts as a mail program imports them, beside the listing, and the folder shown.
        const std::filesystem::path out = wizard.installFolder / "out";
        const auto cards = test::filesIn(out / "for-mail-programs" / "contacts", ".vcf");
        // Two contacts share one .vcf file. This check also makes it valid to dereference begin()
        // in the next one.
        QCOMPARE(cards.size(), std::size_t(1));
        QVERIFY(cards.begin()->find("Alice") != std::string::npos);
        QCOMPARE(test::filesIn(out / "for-mail-programs" / "contacts", ".csv").size(),
                 std::size_t(1));
        QVERIFY(wizard.shell.requests.contains(QStringLiteral("folder:") +
                                               QString::fromStdString(out.string())));
        QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
        // Only the last request is compared, because showing the folder has already added one.
        QCOMPARE(
            wizard.shell.requests.last(),
            QStringLiteral("document:") +
                QString::fromStdString((wizard.installFolder / "out" / "KVAddBook.txt").string()));
        dialog.runClose();
    }
};

QTEST_MAIN(RepairStepsTest)
#include "RepairStepsTest.moc"
