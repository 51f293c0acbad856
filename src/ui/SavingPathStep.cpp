/*
 * Takes a folder from the chooser, checks it when Next is pressed and runs the following step
 * while this dialog is hidden. Until Next succeeds the choice lives only in the text of pathText;
 * runNext passes it through its checks and writes it to the job after the last one. A check that
 * fails ends in rejectInput and leaves the dialog open. The nextRunning flag spans the whole of
 * runNext, including the following step, and the keyboard and frame commands read it through
 * callbacks.
 */
#include "ui/SavingPathStep.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/RoundedGroupBox.h"
#include "job/OutputNames.h"
#include "platform/FolderPath.h"
#include "ui/CaptionFit.h"
#include "ui/StepCommandFrame.h"
#include "ui/StepKeyboard.h"
#include "ui/WizardFlow.h"

#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

namespace kelvane::ui {

namespace {

constexpr int enterPathBlanks = 50;
// In dialog units; openStep converts it to pixels.
constexpr int captionGapUnits = 3;

// Appends the blanks to the text: "Enter Saving Path" has 17 characters, so with 50 blanks the
// message is 67 long.
QString padded(const char* text, int blanks) {
    return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' '));
}

// The error_code form does not throw. A path that cannot be queried, or that names a plain file,
// counts as missing, so runNext then offers to create it.
bool folderExists(const QString& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path.toStdString()), error);
}

} // namespace

SavingPathStep::SavingPathStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext),
      stepFrame(*this, StepMenu::Kind::LaterStep, StepFrame::Buttons::BackAndNext),
      frameCommands(new StepCommandFrame(*this, stepFrame, stepContext, commands,
                                         StepTable::savingPathStep)) {
    // The order matters: buildKeyboard copies the browse pointer that buildControls sets, and
    // openStep fills and focuses those controls.
    buildControls();
    buildKeyboard();
    openStep();
    context.translateWindow(*this);
}

void SavingPathStep::buildControls() {
    QWidget* body = stepFrame.body();
    const DialogUnits& units = stepFrame.units();
    savingGroup = new controls::RoundedGroupBox(QString(), body);
    // Below the header band, which ends at 66.
    savingGroup->setGeometry(units.rect(8, 68, 448, 67));
    // Label, field and button are children of the body, not of the group, and are created after it
    // so that they are drawn on top. The field ends at 75 + 315 = 390, two units before the
    // button.
    pathLabel = new QLabel(body);
    pathLabel->setGeometry(units.rect(15, 86, 58, 10));
    // The folder cannot be typed: only the folder chooser fills it.
    pathText = new QLabel(body);
    pathText->setObjectName(QStringLiteral("savePathField"));
    pathText->setGeometry(units.rect(75, 85, 315, 15));
    pathText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pathText->setTextInteractionFlags(Qt::NoTextInteraction);
    browse = new QPushButton(QStringLiteral("Bro&wse"), body);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setGeometry(units.rect(392, 85, 50, 14));

    connect(browse, &QPushButton::clicked, this, &SavingPathStep::runBrowse);
    connect(stepFrame.nextButton, &QPushButton::clicked, this, &SavingPathStep::runNext);
    connect(stepFrame.backButton, &QPushButton::clicked, this, &SavingPathStep::runBack);
}

void SavingPathStep::buildKeyboard() {
    keyboard = new StepKeyboard(*this, context.state, context.job.promptOpen);
    keyboard->setPositions({
        {BrowsePosition, browse, [this] { runBrowse(); }, false},
        {BackPosition, stepFrame.backButton, [this] { runBack(); }, false},
        {NextPosition, stepFrame.nextButton, [this] { runNext(); }, false},
        {ReportPosition, stepFrame.reportButton, [this] { commands.viewReport(); }, true},
        {HelpPosition, stepFrame.helpButton, [this] { commands.showHelp(); }, false},
        {ExitPosition, stepFrame.exitButton, [this] { frameCommands->runExit(); }, false},
    });
    // Both callbacks read the flag when they are called, so nothing has to be switched when Next
    // starts or ends.
    keyboard->isListening = [this] { return !nextRunning; };
    frameCommands->isBusy = [this] { return nextRunning; };
    frameCommands->keyboard = keyboard;
}

void SavingPathStep::openStep() {
    savingGroup->setTitle(context.text(Text::savingInformation));
    pathLabel->setText(context.text(Text::enterSavingPath));
    // The field shows only a path, so assistive tools get the caption as its name.
    pathText->setAccessibleName(pathLabel->text());
    // The caption is as long as its language makes it: the path field starts after it.
    placeFieldsAfterCaptions({{pathLabel, pathText}}, stepFrame.units().across(captionGapUnits));
    stepFrame.backButton->setText(context.text(Text::back));
    stepFrame.nextButton->setText(context.text(Text::next));
    stepFrame.fitButtons();
    // The state is shared through the context, so a value left by another step would carry over.
    context.state.shiftHeld = false;
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    const char* picture = context.job.contactsMode ? "Help5b.bmp" : "Help5.bmp";
    stepFrame.showSidePicture(context.pictureFolder(picture), QString::fromUtf8(picture));
    frameCommands->enableReportButton();
    context.state.focusPosition = BrowsePosition;
    browse->setFocus();
}

void SavingPathStep::runBrowse() {
    context.state.focusPosition = BrowsePosition;
    const QString chosen =
        context.shell.chooseFolder(this, QString::fromUtf8(chooseSaveFolderTitle));
    // An empty result keeps the folder picked before.
    if (!chosen.isEmpty()) {
        pathText->setText(chosen); // kept exactly as chosen
    }
    browse->setFocus();
}

void SavingPathStep::rejectInput() {
    context.state.focusPosition = NextPosition;
    stepFrame.nextButton->setFocus();
}

void SavingPathStep::runNext() {
    if (nextRunning) {
        return;
    }
    // Every return below resets the flag, the early ones included.
    const QScopedValueRollback<bool> running(nextRunning, true);
    const QString path = pathText->text();
    const QString caption = context.caption();
    if (path.isEmpty()) {
        context.prompts.information(caption, padded("Enter Saving Path", enterPathBlanks));
        rejectInput();
        return;
    }
    // Asked before the folder is created, so refusing leaves no new directory on the disk being
    // read.
    if (!mayWriteBeside(path)) {
        rejectInput();
        return;
    }
    if (!folderExists(path)) {
        if (!context.prompts.askYesNo(
                caption,
                QStringLiteral("Path :- ") + path +
                    QStringLiteral(" doesn't exists. Do you want to create this path ?"))) {
            rejectInput();
            return;
        }
        // The message says what could not be made and why, below its usual line.
        if (const auto failure = createFolderPath(path.toStdString())) {
            context.prompts.information(caption, QStringLiteral("Error Creating Path\n\n") +
                                                     QString::fromStdString(*failure));
            rejectInput();
            return;
        }
    }
    // A search writes its names from 0: files of an earlier one would be replaced.
    if (const auto earlier = firstEarlierOutput(path.toStdString(), context.job.contactsMode)) {
        if (!context.prompts.askYesNo(
                caption, QStringLiteral("The folder already holds ") +
                             QString::fromStdString(earlier->filename().string()) +
                             QStringLiteral(" and other files of an earlier search, which this "
                                            "search may replace. Do you want to use it ?"))) {
            rejectInput();
            return;
        }
    }
    // Reached only when all checks passed; a refused folder leaves the job's earlier save path as
    // it was.
    context.job.savePath = path.toStdString();
    context.state.wizardDepth = 3;
    hide();
    context.flow->openAfterSavingPathStep(this);
    // The following step is over here. If the whole chain ended, this dialog closes too; otherwise
    // it comes back with its path kept, and another Next repeats all the checks.
    if (context.state.chainEnded) {
        accept();
        return;
    }
    show();
    context.state.wizardDepth = 2;
    context.state.focusPosition = NextPosition;
    stepFrame.nextButton->setFocus();
    // Repeated here because openStep runs only once, from the constructor.
    frameCommands->enableReportButton();
}

bool SavingPathStep::mayWriteBeside(const QString& path) {
    const std::optional<std::filesystem::path> disk =
        context.disks.fileForDisk(context.job.diskNumber);
    // Without a disk file for the job's disk number there is nothing to compare, so the folder is
    // accepted.
    if (!disk) {
        return true;
    }
    // Built once, on the first call that gets here; a table supplied by the context takes
    // precedence.
    static const SystemDeviceTable systemDevices;
    const DeviceTable& devices = context.devices != nullptr ? *context.devices : systemDevices;
    const std::optional<SameDisk> same = outputOnDiskRead(path.toStdString(), *disk, devices);
    if (!same) {
        return true;
    }
    // Writing there lands on the free space that still holds the deleted mails.
    return context.prompts.askYesNo(
        context.caption(),
        context.text(Text::folderOnDiskRead)
            .arg(path, QString::fromStdString(disk->string()),
                 QString::fromStdString(same->outputDevice + ", " + same->sharedWith)));
}

// Closes with the same dialog result as a finished chain; the difference is chainEnded in the
// shared state.
void SavingPathStep::runBack() {
    if (nextRunning) {
        return;
    }
    accept();
}

// QDialog also routes a window close request through reject, so the empty body keeps the dialog
// open then as well.
void SavingPathStep::reject() {
    // Esc belongs to the focused control; it never closes this step.
}

} // namespace kelvane::ui
