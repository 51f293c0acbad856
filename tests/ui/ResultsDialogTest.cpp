// The results dialog as the user reads it: columns as wide as what they show, with their whole
// headers; a cell cut only at the list's own width, and then shown whole as its tooltip; and a
// mail or listing that nothing on the system opens named with its full path.
#include "ui/ResultsDialog.h"

#include "WizardFixture.h"
#include "job/RecoveryMode.h"
#include "support/AddressBookBytes.h"
#include "support/MailboxBuilder.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>
#include <memory>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

const std::string longSender =
    "Maximilian Alexander Featherstonehaugh-Worthington <maximilian.featherstonehaugh@example.org>";
const std::string longDate = "Wednesday, 13 September 2006 23:59:59 +0100 (GMT Daylight Time)";
const std::string longEmail = "someone.with.a.rather.long.address@mail.subdomain.example.org";

std::string mailFrom(const std::string& from, std::vector<std::string> attachments = {}) {
    test::MailText text;
    text.from = from;
    text.date = longDate;
    text.attachmentNames = std::move(attachments);
    return test::mailText(text);
}

// A results dialog over `source` that has finished its listing.
std::unique_ptr<ResultsDialog> listedDialog(test::WizardFixture& wizard, bool addressBook,
                                            const std::filesystem::path& source) {
    chooseMode(wizard.job,
               addressBook ? RecoveryMode::RepairAddressBook : RecoveryMode::RepairIncredimailFile);
    wizard.job.installFolder = wizard.installFolder.path().string();
    wizard.state.wizardDepth = 1;
    wizard.job.sourcePath = source.string();
    wizard.job.repairFolder = (wizard.installFolder / "out").string();
    wizard.job.repairKind = addressBook ? "ADDRESS_EXTRACT" : "REPAIR";
    std::filesystem::create_directories(wizard.job.repairFolder);
    auto dialog = std::make_unique<ResultsDialog>(wizard.context);
    dialog->show();
    const bool listed = QTest::qWaitFor(
        [&] {
            const QString label = dialog->mainButton()->text();
            return !dialog->isWorking() && dialog->mainButton()->isEnabled() &&
                   (label == QLatin1String("&Save Data") || label == QLatin1String("&Show Data"));
        },
        10000);
    return listed ? std::move(dialog) : nullptr;
}

std::filesystem::path writeMailbox(const std::filesystem::path& folder,
                                   const std::vector<std::string>& senders) {
    test::MailboxBuilder mailbox;
    mailbox.attachment("a.txt", std::string(123456, 'a'));
    for (const std::string& sender : senders) {
        mailbox.message(mailFrom(sender, {"a.txt"}));
    }
    return mailbox.write(folder).index;
}

std::filesystem::path writeAddressBook(const std::filesystem::path& folder) {
    const std::filesystem::path book = folder / "Contacts.imb";
    std::filesystem::create_directories(folder);
    test::writeWholeFile(
        book, test::addressBookFile({test::addressRecordBytes({{1, "Alice"}, {5, longEmail}}),
                                     test::addressRecordBytes({{1, "Bob"}})}));
    return book;
}

// The tooltip the list shows for a cell, or an empty text when it shows none.
QString tooltipOf(QTableWidget* table, int row, int column) {
    QToolTip::hideText();
    const QRect cell = table->visualItemRect(table->item(row, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class ResultsDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Senders, dates and addresses longer than a fixed column would cut are shown whole, every
    // header fits its column, and the last column reaches the list's right edge.
    void columnsAreAsWideAsTheirContent_data() {
        QTest::addColumn<bool>("addressBook");
        QTest::newRow("mails") << false;
        QTest::newRow("contacts") << true;
    }
    void columnsAreAsWideAsTheirContent() {
        QFETCH(bool, addressBook);
        test::WizardFixture wizard;
        const std::filesystem::path source =
            addressBook ? writeAddressBook(wizard.installFolder / "book")
                        : writeMailbox(wizard.installFolder / "mail", {longSender, "Bob"});
        const auto dialog = listedDialog(wizard, addressBook, source);
        QVERIFY(dialog);
        QTableWidget* table = dialog->list();
        const QAbstractItemView* view = table; // the table view keeps the measure protected
        QHeaderView* header = table->horizontalHeader();
        QVERIFY(table->rowCount() >= 2);
        const QString longest = QString::fromStdString(addressBook ? longEmail : longSender);
        QVERIFY(!table->findItems(longest, Qt::MatchContains).isEmpty());

        int shownWidth = 0;
        int lastShown = -1;
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->isColumnHidden(column)) {
                continue;
            }
            const QString name = header->model()->headerData(column, Qt::Horizontal).toString();
            // What Qt itself would give the column to show every cell and the header whole.
            QVERIFY2(view->sizeHintForColumn(column) <= table->columnWidth(column),
                     qPrintable(name));
            QVERIFY2(header->sectionSizeHint(column) <= table->columnWidth(column),
                     qPrintable(name));
            shownWidth += table->columnWidth(column);
            lastShown = column;
        }
        QVERIFY(shownWidth >= table->viewport()->width());
        if (!addressBook) {
            QCOMPARE(header->model()->headerData(lastShown, Qt::Horizontal).toString(),
                     QStringLiteral("Attachment Size"));
            for (const std::string& text : {longSender, longDate}) {
                const QString whole = QString::fromStdString(text);
                const QTableWidgetItem* item = table->findItems(whole, Qt::MatchExactly).value(0);
                QVERIFY2(item != nullptr, text.c_str());
                QVERIFY2(tooltipOf(table, item->row(), item->column()).isEmpty(), text.c_str());
            }
        }
        dialog->runClose();
    }

    // A sender wider than the whole list is cut there, not made into a column that pushes the
    // others out of sight, and its tooltip shows it whole.
    void aCellWiderThanTheListShowsItselfWholeAsItsTooltip() {
        test::WizardFixture wizard;
        const std::string hostile = "Sender " + std::string(600, 'W');
        const auto dialog =
            listedDialog(wizard, false, writeMailbox(wizard.installFolder / "mail", {hostile}));
        QVERIFY(dialog);
        QTableWidget* table = dialog->list();
        QCOMPARE(table->item(0, 0)->text(), QString::fromStdString(hostile));
        QVERIFY(table->columnWidth(0) <= table->viewport()->width());
        QVERIFY(table->horizontalHeader()->sectionSizeHint(1) <= table->columnWidth(1));
        QCOMPARE(tooltipOf(table, 0, 0), QString::fromStdString(hostile));
        dialog->runClose();
    }

    // With no program to open a file (no desktop opener, as on a bare rescue system), the user
    // is told the file's name and full path; a file that opens says nothing more.
    void aFileThatDoesNotOpenIsNamedWithItsPath_data() {
        QTest::addColumn<bool>("addressBook");
        QTest::addColumn<bool>("opens");
        QTest::newRow("one mail, no opener") << false << false;
        QTest::newRow("one mail, opened") << false << true;
        QTest::newRow("contact listing, no opener") << true << false;
        QTest::newRow("contact listing, opened") << true << true;
    }
    void aFileThatDoesNotOpenIsNamedWithItsPath() {
        QFETCH(bool, addressBook);
        QFETCH(bool, opens);
        test::WizardFixture wizard;
        const std::filesystem::path source =
            addressBook ? writeAddressBook(wizard.installFolder / "book")
                        : writeMailbox(wizard.installFolder / "mail", {"Alice", "Bob"});
        const auto dialog = listedDialog(wizard, addressBook, source);
        QVERIFY(dialog);
        const QString path =
            addressBook
                ? QString::fromStdString((wizard.installFolder / "out" / "KVAddBook.txt").string())
                : dialog->previewFolder() + QStringLiteral("/mail.eml");
        if (opens) {
            wizard.shell.openableDocuments.insert(path);
        }
        const std::size_t promptsBefore = wizard.prompts.shown.size();
        if (addressBook) {
            QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        } else {
            dialog->showMail(0);
        }
        QCOMPARE(wizard.shell.requests.value(wizard.shell.requests.size() - 1),
                 QStringLiteral("document:") + path);
        QVERIFY(QFileInfo(path).isAbsolute() && QFileInfo::exists(path));
        if (opens) {
            QCOMPARE(wizard.prompts.shown.size(), promptsBefore);
        } else {
            QCOMPARE(wizard.prompts.shown.size(), promptsBefore + 1);
            const test::ShownPrompt& said = wizard.prompts.shown.back();
            QCOMPARE(int(said.kind), int(test::ShownPrompt::Kind::Information));
            QVERIFY2(said.text.contains(path), qPrintable(said.text));
            QVERIFY2(said.text.contains(QFileInfo(path).fileName()), qPrintable(said.text));
        }
        dialog->runClose();
    }
};

QTEST_MAIN(ResultsDialogTest)
#include "ResultsDialogTest.moc"
