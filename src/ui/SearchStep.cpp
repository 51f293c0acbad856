/*
 * Runs one disk search on a worker thread and shows its progress in a dialog. The constructor
 * builds and fills the controls and queues startWorker; the worker reports through the SearchView
 * overrides, which hand their work to the user-interface thread, and finally posts its result to
 * searchEnded there. Both threads use `control`, through which runStop pauses, resumes or stops
 * the worker, while workerRunning and stoppedByUser are read and written on the user-interface
 * thread. searchEnded joins the worker, shows the outcome, composes the report and hands over to
 * relaunchAndEnd.
 */
#include "ui/SearchStep.h"

#include "controls/HoverButton.h"
#include "controls/PercentProgressBar.h"
#include "controls/RoundedGroupBox.h"
#include "job/RecoveryMode.h"
#include "platform/Clock.h"
#include "raw/SearchTexts.h"
#include "report/ReportLog.h"
#include "ui/Artwork.h"
#include "ui/CaptionFit.h"
#include "ui/DialogUnits.h"
#include "ui/InterfaceThread.h"
#include "ui/MessageBoxWidth.h"
#include "ui/ProgressStepTop.h"
#include "ui/ScreenFit.h"
#include "ui/StepFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <iostream>
#include <unistd.h>

namespace kelvane::ui {

namespace {

QLabel* labelAt(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

SearchStep::SearchStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext) {
    setObjectName(QStringLiteral("searchStep"));
    buildControls();
    openStep();
    context.translateWindow(*this);
    // The worker starts once the step's event loop runs, so every view call has a loop to
    // be shown by.
    QMetaObject::invokeMethod(this, &SearchStep::startWorker, Qt::QueuedConnection);
}

SearchStep::~SearchStep() {
    if (worker.joinable()) {
        control.requestStop();
        control.resume();
        // The worker may be waiting for this thread to show something: let it finish that.
        waitForWorker([this] { return workerRunning; });
        worker.join();
    }
}

void SearchStep::buildControls() {
    const ProgressStepTop top = buildProgressStepTop(*this);
    const DialogUnits& units = top.units;
    sidePicture = top.sidePicture;
    // Captions span units 20 to 120 and values 125 to 455, on rows 16 units apart, so a caption
    // and its value must be given the same top.
    const auto caption = [&](const char* text, int top) {
        return labelAt(this, context.translated(QString::fromUtf8(text)),
                       units.rect(20, top, 100, 10));
    };
    const auto value = [&](int top) {
        return labelAt(this, QString(), units.rect(125, top, 330, 10));
    };
    QLabel* diskCaption = caption("Disk Selected      : ", 68);
    QLabel* partitionCaption = caption("Partition Selected  : ", 84);
    QLabel* modeCaption = caption("Mode Selected     :", 100);
    QLabel* sectorCaption = caption("Current Sector     :", 116);
    QLabel* countCaption = caption("Total Files Recovered :", 132);
    diskText = value(68);
    partitionText = value(84);
    modeText = value(100);
    sectorText = value(116);
    sectorText->setObjectName(QStringLiteral("currentSectorText"));
    countText = value(132);
    countText->setObjectName(QStringLiteral("filesRecoveredText"));
    placeFieldsAfterCaptions({{diskCaption, diskText},
                              {partitionCaption, partitionText},
                              {modeCaption, modeText},
                              {sectorCaption, sectorText},
                              {countCaption, countText}},
                             units.across(2));

    // Made before the bar and the stop reason because later siblings are stacked above earlier
    // ones: both lie inside this box (units 156 to 206) and would otherwise be covered by it.
    statusGroup = new controls::RoundedGroupBox(QStringLiteral("Searching"), this);
    statusGroup->setObjectName(QStringLiteral("searchStatusBox"));
    statusGroup->setGeometry(units.rect(8, 156, 459, 50));
    bar = new controls::PercentProgressBar(this);
    bar->setObjectName(QStringLiteral("searchProgress"));
    bar->setGeometry(units.rect(20, 176, 435, 16));
    bar->setRange(0, 100);
    // Where the bar was, the reason a search stopped early.
    stopReason = new QLabel(this);
    stopReason->setObjectName(QStringLiteral("searchStopReason"));
    stopReason->setGeometry(units.rect(20, 168, 435, 34));
    stopReason->setWordWrap(true);
    stopReason->hide();

    // The offsets of the mails written: only the search reads them.
    foundList = new QListWidget(this);
    foundList->setObjectName(QStringLiteral("foundOffsetList"));
    foundList->setGeometry(units.rect(20, 210, 10, 10));
    foundList->hide();

    stop = new QPushButton(QStringLiteral("&Stop"), this);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setGeometry(units.rect(412, 281, 50, 14));
    // Push buttons in a dialog are auto-default unless told otherwise, which would tie Enter to a
    // button; here keyPressEvent gives Enter its meaning.
    stop->setAutoDefault(false);
    back = new controls::HoverButton(QStringLiteral("&Back"), artwork::backIcon(), this);
    back->setObjectName(QStringLiteral("searchBackButton"));
    back->setGeometry(units.rect(355, 281, 50, 14));
    back->setAutoDefault(false);
    back->hide();

    connect(stop, &QPushButton::clicked, this, &SearchStep::runStop);
    // done() closes the dialog directly. Going through reject() would have no effect, since the
    // override below is empty.
    connect(back, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void SearchStep::openStep() {
    // A 1 left over from an earlier question would make runStop return at once, and Stop would do
    // nothing for the whole search.
    context.job.promptOpen = 0;
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    diskText->setText(QString::fromStdString(diskLabelFor(context.job.diskNumber)));
    modeText->setText(QString::fromStdString(std::string(modeName(context.job.mode))));
    partitionText->setText(QString::fromStdString(context.job.partitionLabel));
    sectorText->setText(QStringLiteral("0"));
    countText->setText(QStringLiteral("0"));
    bar->setValue(0);
    const char* pictureName = context.job.contactsMode ? "help6a.bmp" : "help6.bmp";
    sidePicture->setPixmap(installPicture(context.pictureFolder(pictureName),
                                          QString::fromUtf8(pictureName), *sidePicture));
    stop->setFocus();
}

void SearchStep::startWorker() {
    // Set before the thread exists and cleared in the queued call below, both on the
    // user-interface thread, so a plain bool is enough. Until it is set, runStop has nothing to
    // stop and returns.
    workerRunning = true;
    worker = std::thread([this] {
        SearchViewTexts texts(*this);
        // Blocks the worker until the search ends. The result is then copied into the queued call,
        // because this local is gone by the time the user-interface thread runs it.
        const SearchResult result = context.disks.searchDisk(context.job, texts, control);
        // The worker's last act: the end of the run belongs to the user-interface thread.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                workerRunning = false;
                searchEnded(result);
            },
            Qt::QueuedConnection);
    });
}

void SearchStep::runStop() {
    // Three cases are turned away: a question is already open, no worker is running, or Yes was
    // answered before and the worker is still on its way out. Without this, a second Enter or
    // click could stack another question on the first.
    if (context.job.promptOpen.load() == 1 || !workerRunning || stoppedByUser) {
        return;
    }
    context.job.promptOpen = 1;
    control.pause(); // the worker waits at its next checkpoint
    const bool yes =
        context.prompts.askYesNo(context.caption(), QString::fromUtf8(stopSearchQuestion));
    if (!yes) {
        // After No, the flag is cleared so that Stop can ask again, and the worker carries on from
        // where it was held.
        context.job.promptOpen = 0;
        control.resume();
        return;
    }
    // The worker ends at the checkpoint it waits at; what it completed stays, and the end of
    // the run follows once it has returned.
    stoppedByUser = true;
    // The stop is requested before the pause is lifted. The other way round, the worker could
    // leave its checkpoint without seeing the request and search on until the next one.
    control.requestStop();
    control.resume();
}

// Handles three endings: stopped by the user, failed, or completed. The first skips the messages
// and leaves the controls as they are, but all three go on to the report and the relaunch.
void SearchStep::searchEnded(const SearchResult& result) {
    // Posting this call was the worker's last act, so the join waits for little more than the
    // thread's exit. A std::thread destroyed while still joinable would end the program through
    // std::terminate.
    if (worker.joinable()) {
        worker.join();
    }
    RecoveryJob& job = context.job;
    if (!stoppedByUser) {
        if (result.failure) {
            // The search ended early: the step says so and why, and nothing says "completed".
            const QString stopped = context.text(Text::searchStoppedOnOutput)
                                        .arg(QString::fromStdString(result.failure->path.string()),
                                             QString::fromStdString(result.failure->reason));
            statusGroup->setTitle(context.text(Text::searchStopped));
            // The reason covers units 168 to 202 and the bar 176 to 192, so the bar has to go
            // before the reason is shown.
            bar->hide();
            // The label gets a version of the text made to break within its width, while the
            // message box below gets the text unchanged.
            stopReason->setText(
                breakableText(stopped, stopReason->fontMetrics(), stopReason->width()));
            stopReason->show();
            context.prompts.error(this, context.caption(), stopped);
        } else {
            // A completed search is shown at its last sector whatever the worker reported last:
            // with 999 as the last sector, the field reads "999 / 999" and the bar 100.
            const QString end = QString::number(static_cast<qulonglong>(job.range.lastSector()));
            sectorText->setText(end + QStringLiteral(" / ") + end);
            bar->setValue(100);
            context.prompts.information(
                context.caption(), QString::fromUtf8(job.contactsMode ? addressBookSearchCompleted
                                                                      : mailSearchCompleted));
            commands.openResultsFolder(QString::fromStdString(job.savePath));
            statusGroup->hide();
            bar->hide();
        }
        job.promptOpen = 0;
        back->show();
        stop->hide();
    }
    // The report has to be composed before relaunchAndEnd, which ends the program.
    SystemClock clock;
    composeReport(job, context.settings, clock);
    relaunchAndEnd();
}

// Gives the helper this process's id and the path of this program through its environment, then
// ends the program. If the helper cannot start, a line on stderr says so and the program ends all
// the same.
void SearchStep::relaunchAndEnd() {
    const std::filesystem::path helper = context.helperProgram(relaunchHelperName);
    // A copy, so the two added entries do not stay in the context's own list.
    QStringList environment = context.programEnvironment;
    environment << QStringLiteral("KELVANE_WAIT_PID=") + QString::number(::getpid())
                << QStringLiteral("KELVANE_WIZARD=") + QApplication::applicationFilePath();
    if (!context.shell.startProgram(QString::fromStdString(helper.string()),
                                    {QString::fromUtf8(relaunchArgument)}, environment)) {
        std::cerr << "kelvane-wizard: cannot start " << helper.string()
                  << "; start the wizard again for another search\n";
    }
    commands.terminateSelf();
}

void SearchStep::closeEvent(QCloseEvent* event) {
    // Closing the window while the search runs is a Stop: the user is asked.
    event->ignore();
    // Once no worker is running, runStop returns at once, so the close box then has no effect.
    runStop();
}

void SearchStep::reject() {
    // Esc does nothing here: the search step closes only through Back.
}

// The base class is not called, so QDialog's own handling of Enter and Esc does not take place;
// other keys are ignored here and pass on to the parent, if there is one.
void SearchStep::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        runStop();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        commands.showHelp();
        return;
    }
    event->ignore();
}

bool SearchStep::focusNextPrevChild(bool) {
    // With false, QWidget would go on to pass Tab to keyPressEvent.
    return true; // Tab does not move the focus
}

// The callers' lambdas capture locals by reference, which holds because the call returns after
// `show` has run. The const_cast lets the two const queries use the same route, as the call needs
// a non-const object.
template <typename Show> void SearchStep::onInterfaceThread(Show show) const {
    runOnInterfaceThread(const_cast<SearchStep*>(this), show);
}

void SearchStep::setStatusText(std::string_view text) {
    // The view carries its own length and need not end in a zero byte, so the size is passed
    // along. The conversion happens on the worker; the translation and the widget call happen on
    // the user-interface thread.
    const QString caption = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    onInterfaceThread([&] { statusGroup->setTitle(context.translated(caption)); });
}

void SearchStep::setSectorText(std::string_view text) {
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    onInterfaceThread([&] { sectorText->setText(shown); });
}

void SearchStep::setCountText(std::string_view text) {
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    onInterfaceThread([&] { countText->setText(shown); });
}

void SearchStep::setProgress(int percent) {
    onInterfaceThread([&] { bar->setValue(percent); });
}

std::size_t SearchStep::foundOffsetCount() const {
    std::size_t count = 0;
    onInterfaceThread([&] { count = static_cast<std::size_t>(foundList->count()); });
    return count;
}

// An index outside the list gives an empty text, because item() returns null there. Longer entries
// are cut to their first 20 characters.
std::string SearchStep::foundOffsetAt(std::size_t index) const {
    std::string text;
    onInterfaceThread([&] {
        if (QListWidgetItem* item = foundList->item(static_cast<int>(index))) {
            text = item->text().left(20).toStdString();
        }
    });
    return text;
}

// The newest offset is at index 0 and the older ones move down: after inserting "100" and then
// "200", foundOffsetAt(0) gives "200" and foundOffsetAt(1) gives "100".
void SearchStep::insertFoundOffsetAtTop(std::string_view text) {
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    onInterfaceThread([&] { foundList->insertItem(0, shown); });
}

} // namespace kelvane::ui
