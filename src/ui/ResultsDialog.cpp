/*
 * Repairs a mailbox or an address book on a worker thread, lists the finds as they arrive, and for
 * a mailbox saves the ticked mails on a second worker. contactsMode, taken from the job at
 * construction, picks the variant. Workers reach the table, label and bar through
 * onInterfaceThread and post their end as a queued call, which lowers the running flag and enters
 * repairEnded or saveEnded, where the thread is joined. promptOpen blocks the main button and
 * Close while a box is open. Once closing is set, the arriving end of a worker closes the dialog.
 */
#include "ui/ResultsDialog.h"

#include "controls/PercentProgressBar.h"
#include "platform/Clock.h"
#include "platform/OutputFolder.h"
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"
#include "repair/MailColumns.h"
#include "repair/MailListing.h"
#include "repair/MailWriter.h"
#include "repair/MessageStore.h"
#include "repair/RepairTexts.h"
#include "repair/ResultTexts.h"
#include "report/ReportLog.h"
#include "ui/CaptionFit.h"
#include "ui/DialogUnits.h"
#include "ui/InterfaceThread.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QToolTip>

namespace kelvane::ui {

namespace {

// The size is passed along because a string_view need not end in a zero character.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell that its column cuts shows its whole text as its tooltip; a cell shown whole has none.
class CutCellTips final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Answers tooltip requests itself and leaves other help events to the base class. With a hint
    // of 240 pixels in a column of 180 the whole text is shown; at 180 or less the cell counts as
    // uncut.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        if (index.isValid() && sizeHint(option, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(),
                               view->viewport(), option.rect);
        } else {
            // Takes away a tip that may still stand from the cell the mouse has just left.
            QToolTip::hideText();
        }
        // Reports the event as handled, so no other tooltip is looked up for the cell.
        return true;
    }
};

} // namespace

// contactsMode is set in the initialiser list because buildControls already branches on it.
// translateWindow comes after the controls and the title exist. The repair is queued, not started
// here, so the worker begins once an event loop runs that can serve its calls.
ResultsDialog::ResultsDialog(WizardContext& dialogContext, QWidget* parent)
    : QDialog(parent), context(dialogContext), commands(dialogContext),
      contactsMode(dialogContext.job.contactsMode) {
    setObjectName(QStringLiteral("resultsDialog"));
    buildControls();
    context.job.promptOpen = 0;
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    context.translateWindow(*this);
    QMetaObject::invokeMethod(this, &ResultsDialog::startRepair, Qt::QueuedConnection);
}

// The workers use members of this object, so both must have ended before the members are
// destroyed.
ResultsDialog::~ResultsDialog() {
    stopWorkersAndWait();
}

// Lays out a window of fixed size. The list must have its columns before contentWidths is sized
// and fitColumns runs.
void ResultsDialog::buildControls() {
    const DialogUnits units = fitFontToScreen(*this, QSize(388, 274));
    setFixedSize(units.size(388, 274));
    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("resultsList"));
    table->setGeometry(units.rect(7, 7, 374, 190));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // One line per row. The columns follow their content; a cell wider than the whole list
    // ends in "..." and shows itself whole as its tooltip.
    table->setWordWrap(false);
    table->setItemDelegate(new CutCellTips(table));
    // eventFilter watches the viewport, not the table, because the scroll bar takes its room from
    // the viewport.
    table->viewport()->installEventFilter(this);
    if (contactsMode) {
        table->setColumnCount(static_cast<int>(contactColumnCount));
        int column = 0;
        for (const std::string_view header : contactColumnHeaders()) {
            table->setHorizontalHeaderItem(column++,
                                           new QTableWidgetItem(context.translated(qText(header))));
        }
    } else {
        table->setColumnCount(static_cast<int>(mailColumnCount));
        table->setShowGrid(true);
        for (std::size_t column = 0; column < mailColumnCount; ++column) {
            const int index = static_cast<int>(column);
            table->setHorizontalHeaderItem(
                index, new QTableWidgetItem(context.translated(qText(mailColumnHeaders[column]))));
            // The data columns are not for the eye: they are hidden, not squeezed.
            table->setColumnHidden(index, mailColumnWidths[column] <= 1);
        }
    }
    // One entry per column, hidden ones included, so a column number can be used as the index. At
    // 0 a column is as wide as its header until fillRow measures a cell.
    contentWidths.assign(static_cast<std::size_t>(table->columnCount()), 0);
    fitColumns();
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showMail(row); });

    selectAll = new QCheckBox(QStringLiteral("Select All"), this);
    selectAll->setObjectName(QStringLiteral("selectAll"));
    selectAll->setGeometry(units.rect(7, 200, 80, 10));
    selectAll->hide();
    // The clicked signal comes from the user's click, not from a change of state in code. The box
    // writes its state to each row and does not follow later ticks of single rows.
    connect(selectAll, &QCheckBox::clicked, this, [this](bool ticked) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (QTableWidgetItem* item = table->item(row, 0)) {
                item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            }
        }
    });

    status = new QLabel(QStringLiteral("Searching Mails. Please Wait..."), this);
    status->setObjectName(QStringLiteral("repairStatus"));
    status->setGeometry(units.rect(7, 214, 374, 10));
    bar = new controls::PercentProgressBar(this);
    bar->setGeometry(units.rect(7, 228, 374, 12));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(units.rect(0, 246, 388, 2));

    // For an address book the button opens the listing from the start; for a mailbox it begins as
    // the stop button and becomes Save Data in repairEnded.
    main =
        new QPushButton(QString::fromUtf8(contactsMode ? showDataLabel : stopSearchingLabel), this);
    main->setObjectName(QStringLiteral("mainButton"));
    main->setGeometry(units.rect(240, 253, 70, 14));
    main->setDefault(true);
    close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(units.rect(316, 253, 65, 14));
    // The buttons keep their right edges and grow for the longest caption they will show.
    growToCaption(*close, KeepEdge::Right);
    // The caption changes while the dialog is open and no layout adapts the button, so it is sized
    // once for the widest of the four.
    growToCaptions(*main,
                   {QString::fromUtf8(stopSearchingLabel), QString::fromUtf8(saveDataLabel),
                    QString::fromUtf8(showDataLabel), QString::fromUtf8(showDataDoneLabel)},
                   KeepEdge::Right);
    const int buttonGap = units.across(6);
    // Growing to the left, Close may run into the main button. If Close starts at 600 with a gap
    // of 12, a main button whose right edge is at 588 or beyond is moved; 150 wide, it then starts
    // at 600 - 12 - 150 = 438 and ends at 587.
    if (main->geometry().right() + buttonGap >= close->x()) {
        main->move(close->x() - buttonGap - main->width(), main->y());
    }
    growToCaption(*selectAll);
    connect(main, &QPushButton::clicked, this, &ResultsDialog::runMainButton);
    connect(close, &QPushButton::clicked, this, &ResultsDialog::runClose);
    if (!contactsMode && context.job.repairKind == "REPAIR") {
        status->setText(context.translated(qText(extractingMailsStatus)));
    }
}

// The lambdas passed in capture by reference, so runOnInterfaceThread must not return before they
// have run. While closing, calls from a worker are dropped and the table may lag behind the data;
// calls made on the interface thread still run.
template <typename Show> void ResultsDialog::onInterfaceThread(Show show) {
    // A closing dialog shows nothing more: no worker waits on it meanwhile.
    if (QThread::currentThread() != thread() && closing) {
        return;
    }
    runOnInterfaceThread(this, show);
}

// The flag stays up as long as the box is open, which makes runMainButton and runClose return at
// once. It is set back to 0, not to its former value, so this must not be called while another
// question holds the flag.
void ResultsDialog::message(const QString& text) {
    context.job.promptOpen = 1;
    context.prompts.information(context.caption(), text);
    context.job.promptOpen = 0;
}

// Source and folder are copied into the thread's lambda, so the worker does not read them from the
// job while it runs.
void ResultsDialog::startRepair() {
    bar->show();
    repairRunning = true;
    const std::filesystem::path source = context.job.sourcePath;
    const std::filesystem::path folder = context.job.repairFolder;
    repairWorker = std::thread([this, source, folder] {
        // Gathers what the interface thread has to say at the end. The problem text stays empty
        // after a completed or a stopped repair.
        RepairEnd end;
        if (contactsMode) {
            const AddressBookResult result =
                repairAddressBook(source, folder, contacts, *this, &repairControl);
            listingPath = result.listingPath;
            end.stopped = result.outcome == AddressBookOutcome::Stopped;
            if (result.outcome == AddressBookOutcome::ReadFailed) {
                end.problem = qText(addressBookReadFailedMessage);
            } else if (result.outcome == AddressBookOutcome::WriteFailed ||
                       result.outcome == AddressBookOutcome::ListingNotCreated) {
                // The reason follows in brackets, so the box shows the general message first and
                // then what went wrong, as in "message (reason)".
                end.problem = qText(listingWriteFailedMessage) + QStringLiteral(" (") +
                              QString::fromStdString(result.reason) + QStringLiteral(")");
            } else if (result.outcome == AddressBookOutcome::SourceUnreadable) {
                end.problem =
                    QStringLiteral("Failed to access ") + QString::fromStdString(source.string());
            }
            // A stopped or failed address book gets no files for mail programs, since its listing
            // may be incomplete.
            if (result.outcome == AddressBookOutcome::Completed) {
                // The listing's contacts, as a mail program imports them, beside it.
                end.forMailPrograms = writeMailProgramFiles(folder);
            }
        } else {
            MailListing listing(mails, *this, programMessageNumbers(), folder);
            // Must be set before readMessageStore starts, as that is the run Stop has to reach.
            listing.control = &repairControl;
            const MessageStoreResult result = readMessageStore(source, listing);
            // Filled in before the end is posted. showMail and the save button do nothing for a
            // mailbox while repairRunning is true, so they find the path complete.
            messageFilePath = listing.messageFilePath;
            end.stopped = result.outcome == MessageStoreOutcome::Stopped;
            if (result.outcome == MessageStoreOutcome::NoMessageFile) {
                end.problem = qText(noMessageFileMessage);
            } else if (result.outcome == MessageStoreOutcome::ReadFailed) {
                end.problem = qText(messageFileReadFailedMessage);
            } else if (result.outcome == MessageStoreOutcome::SourceUnreadable) {
                end.problem =
                    QStringLiteral("Failed to access ") + QString::fromStdString(source.string());
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, end] {
                // Lowered on the interface thread, before repairEnded, which can close the dialog
                // and lets saving begin.
                repairRunning = false;
                repairEnded(end);
            },
            Qt::QueuedConnection);
    });
}

// The checks run in order: a closing dialog ends without a word, a stopped repair leaves the list
// as it is, and only then come the report and the messages.
void ResultsDialog::repairEnded(const RepairEnd& end) {
    // The worker posted this call as its last act, so the join has hardly anything to wait for.
    if (repairWorker.joinable()) {
        repairWorker.join();
    }
    if (closing) {
        done(QDialog::Accepted); // Close waited for this end
        return;
    }
    if (end.stopped) {
        return; // stopped: no report, no message; only Close is left
    }
    SystemClock clock;
    // Written before the first box opens, so the report does not wait until the user has answered.
    composeReport(context.job, context.settings, clock);
    // Off while the boxes below are open; the button comes back once its new caption is in place.
    main->setEnabled(false);
    if (!end.problem.isEmpty()) {
        message(end.problem);
    }
    message(qText(contactsMode ? addressBookRepairCompletedMessage : mailRepairCompletedMessage));
    if (contactsMode) {
        // The address book's chain ends here; the mailbox's ends with Save Data.
        tellMailProgramFiles(end.forMailPrograms);
        commands.openResultsFolder(QString::fromStdString(context.job.repairFolder));
    }
    main->setText(
        context.translated(QString::fromUtf8(contactsMode ? showDataDoneLabel : saveDataLabel)));
    bar->setValue(0);
    bar->hide();
    main->setEnabled(true);
    status->hide();
    // With a single row its own check box does the same, so Select All appears from two rows on.
    // Contact rows have no check boxes.
    selectAll->setVisible(!contactsMode && table->rowCount() >= 2);
}

// One button, several commands: for an address book it opens the listing, for a mailbox it asks to
// stop a running repair or else starts a save. After a stopped repair it stays disabled, and the
// last check keeps that state from starting a save.
void ResultsDialog::runMainButton() {
    if (context.job.promptOpen.load() == 1) {
        return;
    }
    if (contactsMode) {
        openOrSayWhere(QString::fromStdString(
            listingPath.empty() ? contactListingPath(context.job.repairFolder).string()
                                : listingPath.string()));
        return;
    }
    if (repairRunning) {
        askStop();
        return;
    }
    if (main->isEnabled() && !saveRunning) {
        startSave();
    }
}

// The worker is paused while the question is open, so no further rows arrive once it has reached
// its checkpoint. Both answers resume it; without that it would wait forever.
void ResultsDialog::askStop() {
    context.job.promptOpen = 1;
    repairControl.pause(); // the worker waits at its next checkpoint
    main->setEnabled(false);
    const bool yes = context.prompts.askYesNo(context.caption(), qText(stopRepairQuestion));
    if (yes) {
        repairStopped = true;
        // The request precedes the resume, so the worker finds it at the checkpoint it is waiting
        // at.
        repairControl.requestStop();
        repairControl.resume();
        context.job.promptOpen = 0;
        return; // the button stays disabled: only Close is left
    }
    repairControl.resume();
    context.job.promptOpen = 0;
    main->setEnabled(true);
}

// Takes down which rows are ticked, then saves them on a worker. A table row number is used as the
// row index in mails, which holds because rowsInserted and rowRemoved keep the two in step.
void ResultsDialog::startSave() {
    main->setEnabled(false);
    std::vector<std::size_t> ticked;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        if (item != nullptr && item->checkState() == Qt::Checked) {
            ticked.push_back(static_cast<std::size_t>(row));
        }
    }
    // With nothing ticked no thread is started, and the button is enabled again for another try.
    if (ticked.empty()) {
        message(qText(noItemSelectedMessage));
        main->setEnabled(true);
        return;
    }
    bar->setValue(0);
    bar->show();
    // repairEnded hid the label and the bar; the save needs both again for its progress.
    status->show();
    saveRunning = true;
    // A mail saved twice replaces its own earlier copy, as the list's names say.
    const SavePlaces places{messageFilePath, context.job.repairFolder, ExistingTarget::Replace};
    // Rows and places are copied, so ticks changed during the save have no effect on it: with rows
    // 0 and 3 ticked it works on {0, 3} to the end. Assigning to a std::thread that is still
    // joinable ends the program, so the previous save must have been joined, as saveEnded does
    // before the button is enabled.
    saveWorker = std::thread([this, ticked, places] {
        const SaveResult result = saveTickedRows(mails, ticked, places, *this, &saveControl);
        // The mails saved, as a mail program imports them, beside them.
        MailProgramFiles forMailPrograms;
        // Skipped when no mail was saved or the save was stopped; the empty value then makes
        // tellMailProgramFiles say nothing.
        if (!result.mailFiles.empty() && !result.stopped) {
            forMailPrograms = writeMailProgramFiles(places.outputFolder);
        }
        QMetaObject::invokeMethod(
            this,
            [this, result, forMailPrograms] {
                saveRunning = false;
                saveEnded(result, forMailPrograms);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the interface thread after the worker's last act. The button is enabled after the
// messages, so the next save cannot start while they are still being shown.
void ResultsDialog::saveEnded(const SaveResult& result, const MailProgramFiles& forMailPrograms) {
    if (saveWorker.joinable()) {
        saveWorker.join();
    }
    if (closing) {
        // Closed while saving: the files completed stay, nothing more is said.
        if (!repairRunning) {
            done(QDialog::Accepted);
        }
        return;
    }
    for (const std::string& text : saveCompletionMessages(result)) {
        message(QString::fromStdString(text));
    }
    tellMailProgramFiles(forMailPrograms);
    // The folder is opened only if this save put a mail into it.
    if (!result.mailFiles.empty()) {
        commands.openResultsFolder(QString::fromStdString(context.job.repairFolder));
    }
    main->setEnabled(true);
    bar->hide();
    status->setText(QStringLiteral(" "));
}

// Joins its lines into one box, separated by blank lines, and opens none when there is neither a
// folder nor a problem. Both can be present at once; of several problems the first is named.
void ResultsDialog::tellMailProgramFiles(const MailProgramFiles& files) {
    QStringList lines;
    if (!files.folder.empty()) {
        lines << context.text(Text::mailProgramFilesIn)
                     .arg(QString::fromStdString(files.folder.string()))
              << context.text(Text::thunderbirdImport);
    }
    if (!files.problems.empty()) {
        lines << context.text(Text::mailProgramFilesNotWritten)
                     .arg(QString::fromStdString(files.problems.front()));
    }
    if (!lines.isEmpty()) {
        message(lines.join(QStringLiteral("\n\n")));
    }
}

void ResultsDialog::showMail(int row) {
    // Refused while the repair runs, because rows can still be added or removed and
    // messageFilePath is not set yet. A running save does not prevent it.
    if (contactsMode || repairRunning || row < 0 || row >= table->rowCount()) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(row);
    if (mailCellText(mails, index, fromColumn).empty() || !preview.isValid()) {
        return; // an attachment-only row, or a mail without a sender
    }
    const MailItem& mail = mails.mailOfRow(index);
    const std::optional<OutputFolder> folder = OutputFolder::open(preview.path().toStdString());
    // Each preview is written under the same name and replaces the one before it. If the folder
    // cannot be opened or the mail cannot be written, the double click has no visible effect.
    if (!folder || writeMailFile(messageFilePath, mail.start, mail.size, *folder, "mail.eml",
                                 ExistingTarget::Replace)
                           .outcome != MailWriteOutcome::Written) {
        return;
    }
    // The mail opened on its own lives in the dialog's private folder.
    openOrSayWhere(preview.filePath(QStringLiteral("mail.eml")),
                   QLatin1Char('\n') + context.text(Text::previewKept));
}

// The note is appended as it comes, so the caller supplies the line break in front of it, as
// showMail does.
void ResultsDialog::openOrSayWhere(const QString& path, const QString& note) {
    if (context.shell.openDocument(path)) {
        return;
    }
    const QFileInfo file(path);
    // Nothing on this system opens it (a bare rescue system has no desktop opener): its name
    // and full path, to open it by hand.
    message(context.text(Text::notOpened)
                .arg(file.fileName(), QDir::toNativeSeparators(file.absoluteFilePath())) +
            note);
}

// Waits for both workers, in contrast to runClose, which returns and lets their ends arrive.
// closing goes up first, so a worker's further display calls return without waiting for this
// thread.
void ResultsDialog::stopWorkersAndWait() {
    closing = true;
    repairControl.requestStop();
    repairControl.resume();
    saveControl.requestStop();
    saveControl.resume();
    // A worker may be waiting for this thread to show something: keep showing until it ends.
    waitForWorker([this] { return repairRunning || saveRunning; });
    // The running flags fall in the queued ends, so these have been delivered during the wait and
    // may already have joined the threads. Joining a second time would throw, hence the checks.
    if (repairWorker.joinable()) {
        repairWorker.join();
    }
    if (saveWorker.joinable()) {
        saveWorker.join();
    }
}

// With nothing running the dialog closes at once. Otherwise this only asks for the stop, and
// repairEnded or saveEnded calls done later; the closing flag makes a second Close in between do
// nothing.
void ResultsDialog::runClose() {
    if (context.job.promptOpen.load() == 1 || closing) {
        return;
    }
    if (!repairRunning && !saveRunning) {
        done(QDialog::Accepted);
        return;
    }
    // Nothing may outlive the dialog: a running worker is asked to stop at its next
    // checkpoint (a file it was writing is dropped whole); the dialog closes when the
    // worker's end arrives here, without waiting in a loop of its own.
    repairStopped = repairRunning;
    closing = true;
    main->setEnabled(false);
    close->setEnabled(false);
    // Both controls are told, whichever worker is running. Each gets the stop before the resume,
    // so a paused worker cannot slip past its checkpoint.
    repairControl.requestStop();
    repairControl.resume();
    saveControl.requestStop();
    saveControl.resume();
}

// QDialog calls this on Esc; going through runClose keeps Esc from closing the window while a
// worker still runs.
void ResultsDialog::reject() {
    runClose();
}

// Ignoring the event keeps the window up until done is called, which for a running worker happens
// when its end arrives.
void ResultsDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    runClose();
}

// The other keys go to QDialog: Enter presses the default button, the main one, and Esc arrives in
// reject.
void ResultsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        commands.showHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The event is passed on after the columns have been fitted, so the table still handles its own
// resize.
bool ResultsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The list's visible width changes when its scroll bar comes or goes, and once when shown.
    if (watched == table->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    }
    return QDialog::eventFilter(watched, event);
}

// Writes one row from the data and creates the cells it lacks. During the repair it runs while the
// worker waits in its display call, so the data does not change under it.
void ResultsDialog::fillRow(int row) {
    const std::size_t index = static_cast<std::size_t>(row);
    bool widened = false;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString text = QString::fromStdString(
            contactsMode ? contactCellText(contacts.atRow(index), static_cast<std::size_t>(column))
                         : mailCellText(mails, index, static_cast<std::size_t>(column)));
        QTableWidgetItem* item = table->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            if (!contactsMode && column == 0) {
                // Only the first cell of a mail row can be ticked. The item is reused when the row
                // is filled again, so a tick set by the user survives.
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            table->setItem(row, column, item);
        } else if (item->text() == text) {
            continue; // a contact row is filled again for each field it gains
        }
        item->setText(text);
        // Hidden columns get their text but are not measured, as they take no width.
        if (table->isColumnHidden(column)) {
            continue;
        }
        // What the delegate draws, check box included, and the grid line beside it.
        int& widest = contentWidths[static_cast<std::size_t>(column)];
        // A hint of 119 pixels needs 120 with the grid line; without that pixel the text would be
        // cut. The recorded width only grows, so removing the widest row does not narrow its
        // column.
        const int needed = table->sizeHintForIndex(table->model()->index(row, column)).width() +
                           (table->showGrid() ? 1 : 0);
        if (needed > widest) {
            widest = needed;
            widened = true;
        }
    }
    // Fitted once for the whole row, not once for each cell that grew.
    if (widened) {
        fitColumns();
    }
}

// Works out the widths first and applies them afterwards, since the last visible column gets the
// rest. Three columns of 80, 120 and 100 in a list of 374 use 300, so the last becomes 174. If
// they use more than the room, nothing is added and the list scrolls sideways.
void ResultsDialog::fitColumns() {
    QHeaderView* header = table->horizontalHeader();
    const int room = table->viewport()->width();
    std::vector<int> widths(contentWidths.size(), 0);
    int used = 0;
    int lastShown = -1;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column)) {
            continue;
        }
        // Its whole header and its widest cell, but no wider than the list can show at once
        // (a hostile sender of 2000 characters would push every other column out of sight).
        const int headerWidth = header->sectionSizeHint(column);
        const std::size_t at = static_cast<std::size_t>(column);
        // In a room of 600, a header of 80 with cells up to 2400 gives 600, and with cells up to
        // 50 gives 80. A header wider than the room still gets its full width.
        widths[at] = std::max(headerWidth, std::min(contentWidths[at], room));
        used += widths[at];
        lastShown = column;
    }
    if (lastShown < 0) {
        return;
    }
    // The last column takes what is left, so the list has no empty strip at its right.
    widths[static_cast<std::size_t>(lastShown)] += std::max(0, room - used);
    // Columns after the last visible one are hidden, so the loop can end there.
    for (int column = 0; column <= lastShown; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        // Setting a width can bring or remove the horizontal scroll bar, which resizes the
        // viewport and leads back here. Skipping widths that already fit keeps that second pass
        // from changing anything.
        if (!table->isColumnHidden(column) && table->columnWidth(column) != width) {
            table->setColumnWidth(column, width);
        }
    }
}

// The text is translated before the hop, so the interface thread only has to set it.
void ResultsDialog::setStatusText(std::string_view text) {
    const QString shown = context.translated(qText(text));
    onInterfaceThread([&] { status->setText(shown); });
}

void ResultsDialog::setProgress(int percent) {
    onInterfaceThread([&] { bar->setValue(percent); });
}

// Rows go in by ascending number, each at its final place: for firstRow 4 and count 2 the new rows
// become 4 and 5, and the old row 4 moves to 6.
void ResultsDialog::rowsInserted(std::size_t firstRow, std::size_t count) {
    onInterfaceThread([&] {
        for (std::size_t row = firstRow; row < firstRow + count; ++row) {
            table->insertRow(static_cast<int>(row));
            fillRow(static_cast<int>(row));
        }
    });
}

// The row must already have been reported through rowsInserted. Cells whose text is unchanged are
// left alone.
void ResultsDialog::rowChanged(std::size_t row) {
    onInterfaceThread([&] { fillRow(static_cast<int>(row)); });
}

// The rows below move up by one, so later row numbers from the worker must already count without
// the removed row.
void ResultsDialog::rowRemoved(std::size_t row) {
    onInterfaceThread([&] { table->removeRow(static_cast<int>(row)); });
}

} // namespace kelvane::ui
