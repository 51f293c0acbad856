/*
 * Runs the rescue of a disk on one worker thread, shows its phase and percentage, then turns the
 * same dialog into a summary. The constructor builds the controls and queues startWorker. The
 * worker reports through progress, which hops to the interface thread, and posts its end as a
 * queued call to rescueEnded, which joins the thread, writes the report and swaps the progress
 * controls for the summary. runStop pauses the worker through the shared control while the user is
 * asked. The flags workerRunning, stoppedByUser and ended are kept on the interface thread; ended
 * decides what Enter, Esc, Tab and closing the window do.
 */
#include "ui/RescueStep.h"

#include "controls/PercentProgressBar.h"
#include "controls/RoundedGroupBox.h"
#include "export/MailProgramFiles.h"
#include "job/RecoveryMode.h"
#include "platform/Clock.h"
#include "report/ReportLog.h"
#include "ui/Artwork.h"
#include "ui/CaptionFit.h"
#include "ui/DialogUnits.h"
#include "ui/InterfaceThread.h"
#include "ui/MessageBoxWidth.h"
#include "ui/ProgressStepTop.h"
#include "ui/ScreenFit.h"
#include "ui/SearchStep.h"
#include "ui/StepFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

namespace kelvane::ui {

namespace {

// The parent owns the label, so the pointer returned here must not be deleted by its holder.
QLabel* labelAt(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// Combining and Done share one caption. The switch has no default, so a compiler can warn when a
// new phase has no case; until it gets one, the new phase falls through to the last caption.
const InterfaceText& phaseCaption(RescuePhase phase) {
    switch (phase) {
    case RescuePhase::FileSystems:
        return Text::readingFileSystems;
    case RescuePhase::MailSectors:
        return Text::searchingSectorsForMails;
    case RescuePhase::AddressBookSectors:
        return Text::searchingSectorsForAddressBooks;
    case RescuePhase::Combining:
    case RescuePhase::Done:
        break;
    }
    return Text::keepingEachMailOnce;
}

// Built like phaseCaption: Sectors leaves the switch by its break, and a value without a case
// would be shown as sectors too.
const InterfaceText& sourceCaption(MailSource source) {
    switch (source) {
    case MailSource::LiveStore:
        return Text::liveStoresSource;
    case MailSource::DeletedStore:
        return Text::deletedStoresSource;
    case MailSource::Sectors:
        break;
    }
    return Text::sectorsSource;
}

// The cast picks one overload of QString::number, whatever integer type std::size_t is on the
// platform. 1234 becomes "1234", without a group separator.
QString number(std::size_t count) {
    return QString::number(static_cast<qulonglong>(count));
}

QString shownPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// The context is kept by reference, here and in the commands, so it has to outlive the dialog.
// buildControls must come before openStep, which writes into the labels it makes.
RescueStep::RescueStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext) {
    setObjectName(QStringLiteral("rescueStep"));
    buildControls();
    openStep();
    // The worker starts once the step's event loop runs, so every progress call has a loop
    // to be shown by.
    QMetaObject::invokeMethod(this, &RescueStep::startWorker, Qt::QueuedConnection);
}

// The thread is not joinable when the worker was not started or when rescueEnded has already
// joined it; then there is nothing to stop.
RescueStep::~RescueStep() {
    if (worker.joinable()) {
        // The stop is requested before the resume, so a worker paused at a checkpoint wakes with
        // the request already in place.
        control.requestStop();
        control.resume();
        // The worker may be waiting for this thread to show its progress: let it finish that.
        waitForWorker([this] { return workerRunning; });
        worker.join();
    }
}

void RescueStep::buildControls() {
    const ProgressStepTop top = buildProgressStepTop(*this);
    const DialogUnits& units = top.units;
    sidePicture = top.sidePicture;
    const auto caption = [&](const InterfaceText& text, int top) {
        return labelAt(this, context.text(text), units.rect(20, top, 100, 10));
    };
    // A value field runs from 125 to 455 units, the same right edge as the progress bar and the
    // summary text (20 + 435).
    const auto value = [&](int top) {
        return labelAt(this, QString(), units.rect(125, top, 330, 10));
    };
    // The tops lie 14 units apart for labels 10 units high, which leaves 4 units between rows.
    // Caption and value of a row share one entry.
    constexpr int rowTops[] = {62, 76, 90, 104, 118, 132};
    QLabel* diskCaption = caption(Text::diskSelected, rowTops[0]);
    QLabel* partitionCaption = caption(Text::partitionSelected, rowTops[1]);
    QLabel* modeCaption = caption(Text::modeSelected, rowTops[2]);
    QLabel* phaseCaption = caption(Text::currentPhase, rowTops[3]);
    QLabel* wholeCaption = caption(Text::mailsWhole, rowTops[4]);
    QLabel* damagedCaption = caption(Text::mailsDamaged, rowTops[5]);
    diskText = value(rowTops[0]);
    partitionText = value(rowTops[1]);
    modeText = value(rowTops[2]);
    phaseText = value(rowTops[3]);
    phaseText->setObjectName(QStringLiteral("rescuePhaseText"));
    wholeText = value(rowTops[4]);
    wholeText->setObjectName(QStringLiteral("mailsWholeText"));
    damagedText = value(rowTops[5]);
    damagedText->setObjectName(QStringLiteral("mailsDamagedText"));
    // Each pair ties a value field to its caption, so a new row needs its pair here as well as its
    // entry in rowTops.
    placeFieldsAfterCaptions({{diskCaption, diskText},
                              {partitionCaption, partitionText},
                              {modeCaption, modeText},
                              {phaseCaption, phaseText},
                              {wholeCaption, wholeText},
                              {damagedCaption, damagedText}},
                             units.across(2));

    statusGroup = new controls::RoundedGroupBox(context.text(Text::searching), this);
    statusGroup->setObjectName(QStringLiteral("rescueStatusBox"));
    statusGroup->setGeometry(units.rect(8, 156, 459, 50));
    bar = new controls::PercentProgressBar(this);
    bar->setObjectName(QStringLiteral("rescueProgress"));
    bar->setGeometry(units.rect(20, 176, 435, 16));
    bar->setRange(0, 100);

    // The summary takes the place of the progress once the rescue has ended.
    summaryGroup = new controls::RoundedGroupBox(QString(), this);
    summaryGroup->setObjectName(QStringLiteral("rescueSummaryBox"));
    // The box has the same top as the status box but reaches down to 156 + 118 = 274 units, just
    // clear of the buttons at 281. The status box must be hidden before this one is shown.
    summaryGroup->setGeometry(units.rect(8, 156, 459, 118));
    summaryGroup->hide();
    summaryText = new QLabel(this);
    summaryText->setObjectName(QStringLiteral("rescueSummaryText"));
    summaryText->setGeometry(units.rect(20, 168, 435, 102));
    summaryText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summaryText->setWordWrap(true);
    // The summary names folders, so its text can be selected with the mouse and copied.
    summaryText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryText->hide();

    const auto button = [this](const InterfaceText& text, const char* name) {
        auto* made = new QPushButton(context.text(text), this);
        made->setObjectName(QString::fromUtf8(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and the dialog would
        // then press one on Enter. keyPressEvent decides about Enter here, so this is switched
        // off.
        made->setAutoDefault(false);
        return made;
    };
    stop = button(Text::stop, "stopButton");
    stop->setGeometry(units.rect(412, 281, 50, 14));
    // Right to left from where Stop stands, each as wide as its caption needs.
    openFolderCommand = button(Text::openResultsFolder, "openResultsFolderButton");
    reportCommand = button(Text::viewReportMenu, "viewReportButton");
    closeCommand = button(Text::close, "closeButton");
    int right = units.rect(412, 281, 50, 14).right();
    // The first button ends where Stop ends, at 462 units. If Close keeps the minimum of 50 it
    // starts at 412, and the next button ends near 406, after a gap of 6. A wider caption pushes
    // the following buttons further left.
    for (QPushButton* placed : {closeCommand, reportCommand, openFolderCommand}) {
        QRect place = units.rect(0, 281, 50, 14);
        place.setWidth(std::max(place.width(), captionFittingWidth(*placed)));
        place.moveRight(right);
        placed->setGeometry(place);
        placed->hide();
        right = place.left() - units.across(6);
    }

    connect(stop, &QPushButton::clicked, this, &RescueStep::runStop);
    connect(openFolderCommand, &QPushButton::clicked, this, &RescueStep::openResultsFolder);
    connect(reportCommand, &QPushButton::clicked, this, [this] { commands.viewReport(); });
    connect(closeCommand, &QPushButton::clicked, this, &RescueStep::runClose);
}

// Fills the controls from the job. promptOpen is cleared first because runStop and runClose do
// nothing while it is 1, and a value left over from before would block them both.
void RescueStep::openStep() {
    context.job.promptOpen = 0;
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    diskText->setText(QString::fromStdString(diskLabelFor(context.job.diskNumber)));
    modeText->setText(context.text(Text::findEverythingMode));
    partitionText->setText(context.translated(context.job.partitionLabel));
    // Read from the language file once, not at each progress call.
    for (std::size_t phase = 0; phase < phaseCaptions.size(); ++phase) {
        // The array has Done + 1 entries, so the cast relies on the phases being numbered from 0
        // without gaps, with Done last.
        phaseCaptions[phase] = context.text(phaseCaption(static_cast<RescuePhase>(phase)));
    }
    phaseText->setText(phaseCaptions[0]);
    // Known once the mails are told apart, at the end.
    wholeText->setText(QStringLiteral("-"));
    damagedText->setText(QStringLiteral("-"));
    bar->setValue(0);
    const char* pictureName = "help6.bmp";
    sidePicture->setPixmap(installPicture(context.pictureFolder(pictureName),
                                          QString::fromUtf8(pictureName), *sidePicture));
    stop->setFocus();
}

// Raised here and lowered by the queued end, both on the interface thread. The flag therefore
// stays true until that thread has taken in the end, even when rescueDisk has already returned.
void RescueStep::startWorker() {
    workerRunning = true;
    worker = std::thread([this] {
        std::optional<RescueResult> result = context.disks.rescueDisk(context.job, *this, control);
        // The worker's last act: the end of the run belongs to the user-interface thread.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)] {
                // Lowered before rescueEnded, which may open an error box: from here on runStop
                // finds nothing to stop.
                workerRunning = false;
                rescueEnded(result);
            },
            Qt::QueuedConnection);
    });
}

// The lambda takes phase and percent by reference, so this relies on runOnInterfaceThread
// returning only after the lambda has run. The worker waits that long at each call.
void RescueStep::progress(RescuePhase phase, int percent) {
    runOnInterfaceThread(this, [&] {
        // A phase named after the last one known here is shown as that last one.
        const QString& shown =
            phaseCaptions[std::min(static_cast<std::size_t>(phase), phaseCaptions.size() - 1)];
        // Many calls change just the percentage, so the label and the box title are touched only
        // when the phase caption differs.
        if (phaseText->text() != shown) {
            phaseText->setText(shown);
            statusGroup->setTitle(shown);
        }
        bar->setValue(percent);
    });
}

// Ignored while a question is open, when no worker runs, and after a first confirmed stop, so
// Enter pressed again before the worker ends does not ask twice.
void RescueStep::runStop() {
    if (context.job.promptOpen.load() == 1 || !workerRunning || stoppedByUser) {
        return;
    }
    context.job.promptOpen = 1;
    control.pause(); // the worker waits at its next checkpoint
    const bool yes =
        context.prompts.askYesNo(context.caption(), QString::fromUtf8(stopSearchQuestion));
    context.job.promptOpen = 0;
    if (!yes) {
        control.resume();
        return;
    }
    // The worker ends at the checkpoint it waits at; what it completed stays.
    stoppedByUser = true;
    // Request first, then resume: in the other order the worker could leave its checkpoint and go
    // on working before it sees the stop.
    control.requestStop();
    control.resume();
}

// An empty result means the disk could not be opened. That still writes a report, with 0 files,
// and offers Close as the one button. A stopped rescue comes with a result and goes through the
// summary like a completed one.
void RescueStep::rescueEnded(const std::optional<RescueResult>& result) {
    if (worker.joinable()) {
        worker.join();
    }
    // Set before the error boxes below, so that Enter, Esc and closing the window already act on
    // the summary instead of on a running rescue.
    ended = true;
    RecoveryJob& job = context.job;
    stop->hide();
    statusGroup->hide();
    bar->hide();
    SystemClock clock;
    if (!result) {
        job.filesRecovered = 0;
        composeReport(job, context.settings, clock);
        const QString problem = context.text(Text::diskCannotBeOpened)
                                    .arg(QString::fromStdString(diskLabelFor(job.diskNumber)));
        summaryGroup->setTitle(context.text(Text::searchStopped));
        summaryText->setText(problem);
        summaryGroup->show();
        summaryText->show();
        closeCommand->show();
        closeCommand->setFocus();
        context.prompts.error(this, context.caption(), problem);
        return;
    }
    const SourceCounts total = result->total();
    // Folded duplicates are left out and the contact listings are added: 40 whole mails, 3 damaged
    // ones and 2 listings give 45. The number goes into the job before composeReport is handed
    // that job.
    job.filesRecovered = static_cast<int>(total.whole + total.damaged + result->listings.size());
    composeReport(job, context.settings, clock);
    // Also done after a stop or an output failure, so what was kept until then gets its files for
    // mail programs. The report is composed before showSummary, which looks for the report file.
    const MailProgramFiles files = writeMailProgramFiles(job.savePath, ResultsLayout::Rescue);
    showSummary(*result, files);
    if (result->outputFailure) {
        context.prompts.error(this, context.caption(),
                              context.text(Text::searchStoppedOnOutput)
                                  .arg(shownPath(result->outputFailure->path),
                                       QString::fromStdString(result->outputFailure->reason)));
    }
}

// An output failure counts as stopped in the caption, just as a stop by the user does. The phase
// label and the box title carry the same words.
void RescueStep::showSummary(const RescueResult& result, const MailProgramFiles& files) {
    const SourceCounts total = result.total();
    wholeText->setText(number(total.whole));
    damagedText->setText(number(total.damaged));
    phaseText->setText(context.text(
        result.stopped || result.outputFailure ? Text::findingStopped : Text::findingCompleted));
    summaryGroup->setTitle(phaseText->text());
    summaryText->setText(summaryOf(result, files));
    summaryGroup->show();
    summaryText->show();
    for (QPushButton* shown : {openFolderCommand, reportCommand, closeCommand}) {
        shown->show();
    }
    // Without a report file the button is still shown, but greyed.
    reportCommand->setEnabled(reportFileExists(context.settings));
    // Enter presses the focused button, so Enter on a fresh summary opens the results folder.
    openFolderCommand->setFocus();
}

QString RescueStep::summaryOf(const RescueResult& result, const MailProgramFiles& files) {
    const SourceCounts total = result.total();
    QStringList lines;
    lines << context.text(Text::duplicatesFolded).arg(number(total.folded));
    // The index doubles as the MailSource value, so perSource must be ordered like that
    // enumeration, counted from 0. A source without mails still gets its line, with zeros.
    for (std::size_t source = 0; source < mailSourceCount; ++source) {
        const SourceCounts& counts = result.perSource[source];
        lines << context.text(Text::sourceCounts)
                     .arg(context.text(sourceCaption(static_cast<MailSource>(source))),
                          number(counts.whole), number(counts.damaged), number(counts.folded));
    }
    lines << context.text(Text::contactListings).arg(number(result.listings.size()));
    if (total.damaged > 0) {
        lines << context.text(Text::damagedKeptIn)
                     .arg(shownPath(std::filesystem::path(context.job.savePath) / "damaged"));
    }
    if (!files.folder.empty()) {
        lines << context.text(Text::mailProgramFilesIn).arg(shownPath(files.folder));
        lines << context.text(Text::thunderbirdImport);
    }
    if (!files.problems.empty()) {
        // Only the first problem is named, which keeps the summary within its fixed height.
        lines << context.text(Text::mailProgramFilesNotWritten)
                     .arg(QString::fromStdString(files.problems.front()));
    }
    // Each line is prepared on its own, against the label's font and width and before the lines
    // are joined, because word wrap finds few places to break in a long path.
    const QFontMetrics metrics = summaryText->fontMetrics();
    for (QString& line : lines) {
        line = breakableText(line, metrics, summaryText->width());
    }
    return lines.join(QLatin1Char('\n'));
}

void RescueStep::openResultsFolder() {
    commands.openResultsFolder(QString::fromStdString(context.job.savePath));
}

// Refused until the rescue has ended and while a question is open. chainEnded is set before done,
// so the code that opened this step finds it as soon as the dialog returns.
void RescueStep::runClose() {
    if (!ended || context.job.promptOpen.load() == 1) {
        return;
    }
    context.state.chainEnded = true;
    done(QDialog::Accepted);
}

// The event is ignored in both cases, so the window does not close by itself; it goes away when
// runClose calls done.
void RescueStep::closeEvent(QCloseEvent* event) {
    event->ignore();
    // While the rescue runs, closing the window is a Stop: the user is asked.
    if (ended) {
        runClose();
    } else {
        runStop();
    }
}

void RescueStep::reject() {
    // Esc closes the summary; while the rescue runs it does nothing.
    if (ended) {
        runClose();
    }
}

// Until the rescue has ended Enter means Stop, wherever the focus is. Afterwards it clicks the
// focused button if that is visible and enabled, and is swallowed otherwise. The remaining keys
// reach QDialog, which turns Esc into reject.
void RescueStep::keyPressEvent(QKeyEvent* event) {
    const bool isEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isEnter && !ended) {
        runStop();
        return;
    }
    if (isEnter) {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
            focused != nullptr && focused->isVisible() && focused->isEnabled()) {
            focused->click();
        }
        return;
    }
    if (event->key() == Qt::Key_F1) {
        commands.showHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true tells Qt that the Tab was dealt with, so the focus stays where it is.
bool RescueStep::focusNextPrevChild(bool next) {
    // While the rescue runs Tab does not move the focus; the summary's buttons take it in turn.
    return ended ? QDialog::focusNextPrevChild(next) : true;
}

} // namespace kelvane::ui
