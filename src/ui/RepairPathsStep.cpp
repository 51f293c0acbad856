/*
 * Collects a source file and an output folder, checks them and starts the repair of a mail file or
 * an address book, as contactsMode says. The two path labels hold the choice between the Browse
 * buttons and Next; Next copies it into the shared job, opens the results through the wizard flow
 * and then composes the report. nextRunning spans all of that, so Next, Back and the keyboard stay
 * quiet meanwhile.
 */
#include "ui/RepairPathsStep.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/RoundedGroupBox.h"
#include "job/RecoveryMode.h"
#include "platform/Clock.h"
#include "platform/FolderPath.h"
#include "platform/ReadOnlyFile.h"
#include "repair/SourceStore.h"
#include "report/ReportLog.h"
#include "ui/CaptionFit.h"
#include "ui/StepCommandFrame.h"
#include "ui/StepKeyboard.h"
#include "ui/WizardFlow.h"

#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

namespace kelvane::ui {

namespace {

constexpr int captionGapUnits = 3;

// With the error_code overload a path that cannot be examined counts as missing instead of
// throwing.
bool exists(const QString& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path.toStdString()), error);
}

bool isDirectory(const QString& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path.toStdString()), error);
}

// The extension test ignores letter case: files copied from Windows keep upper-case names.
bool hasRepairExtension(const QString& path, bool addressBook) {
    // Only the last three letters count: "inbox.imm" becomes "INBOX.IMM" and passes as a mail
    // file, but not as an address book, which needs IMB.
    const QString upper = path.toUpper();
    return addressBook
               ? upper.endsWith(QLatin1String("IMB"))
               : upper.endsWith(QLatin1String("IMH")) || upper.endsWith(QLatin1String("IMM"));
}

} // namespace

RepairPathsStep::RepairPathsStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext),
      stepFrame(*this, StepMenu::Kind::LaterStep, StepFrame::Buttons::BackAndNext),
      frameCommands(new StepCommandFrame(*this, stepFrame, stepContext, commands,
                                         StepTable::repairPathsStep)) {
    // openStep comes last since it fills and focuses the widgets made here. It also reads
    // contactsMode and the window title from the job, so both must be set before the step is
    // constructed.
    buildControls();
    buildKeyboard();
    openStep();
    context.translateWindow(*this);
}

void RepairPathsStep::buildControls() {
    QWidget* body = stepFrame.body();
    const DialogUnits& units = stepFrame.units();
    sourceGroup = new controls::RoundedGroupBox(QString(), body);
    sourceGroup->setGeometry(units.rect(8, 70, 448, 50));
    outputGroup = new controls::RoundedGroupBox(QString(), body);
    outputGroup->setGeometry(units.rect(8, 130, 448, 50));
    // Makes one row of caption, path and Browse button, and stores the widgets in the members
    // passed by reference. The path is a label and not an edit field, so it changes through the
    // Browse buttons alone.
    const auto pathRow = [body, &units](int top, QLabel*& label, QLabel*& text,
                                        QPushButton*& button, const QString& buttonText,
                                        const QString& name) {
        label = new QLabel(body);
        label->setGeometry(units.rect(15, top + 2, 70, 10));
        text = new QLabel(body);
        text->setObjectName(name);
        text->setGeometry(units.rect(88, top, 300, 15));
        text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        button = new QPushButton(buttonText, body);
        button->setGeometry(units.rect(395, top, 50, 14));
    };
    // The two captions mark different letters, so Alt+W browses for the source and Alt+O for the
    // output.
    pathRow(90, sourceLabel, sourceText, sourceBrowse, QStringLiteral("Bro&wse"),
            QStringLiteral("sourcePathField"));
    pathRow(150, outputLabel, outputText, outputBrowse, QStringLiteral("Br&owse"),
            QStringLiteral("outputFolderField"));

    connect(sourceBrowse, &QPushButton::clicked, this, &RepairPathsStep::runSourceBrowse);
    connect(outputBrowse, &QPushButton::clicked, this, &RepairPathsStep::runOutputBrowse);
    connect(stepFrame.nextButton, &QPushButton::clicked, this, &RepairPathsStep::runNext);
    connect(stepFrame.backButton, &QPushButton::clicked, this, &RepairPathsStep::runBack);
}

void RepairPathsStep::buildKeyboard() {
    keyboard = new StepKeyboard(*this, context.state, context.job.promptOpen);
    keyboard->setPositions({
        {SourceBrowsePosition, sourceBrowse, [this] { runSourceBrowse(); }, false},
        {OutputBrowsePosition, outputBrowse, [this] { runOutputBrowse(); }, false},
        {BackPosition, stepFrame.backButton, [this] { runBack(); }, false},
        {NextPosition, stepFrame.nextButton, [this] { runNext(); }, false},
        {ReportPosition, stepFrame.reportButton, [this] { commands.viewReport(); }, true},
        {HelpPosition, stepFrame.helpButton, [this] { commands.showHelp(); }, false},
        {ExitPosition, stepFrame.exitButton, [this] { frameCommands->runExit(); }, false},
    });
    // The keyboard and the frame commands ask for the flag at the time of the call, so they follow
    // nextRunning without being told.
    keyboard->isListening = [this] { return !nextRunning; };
    frameCommands->isBusy = [this] { return nextRunning; };
    frameCommands->keyboard = keyboard;
}

void RepairPathsStep::openStep() {
    const bool addressBook = context.job.contactsMode;
    sourceGroup->setTitle(context.text(addressBook ? Text::setAddressBookPath : Text::setImhPath));
    outputGroup->setTitle(
        context.text(addressBook ? Text::setRepairedAddressBookFolder : Text::setMailsFolder));
    outputLabel->setText(context.text(Text::filePath));
    sourceLabel->setText(context.text(Text::sourcePath));
    sourceText->setAccessibleName(sourceLabel->text());
    outputText->setAccessibleName(outputLabel->text());
    // Placed after both captions are set, because their width decides where the paths start.
    placeFieldsAfterCaptions({{sourceLabel, sourceText}, {outputLabel, outputText}},
                             stepFrame.units().across(captionGapUnits));
    stepFrame.backButton->setText(context.text(Text::back));
    stepFrame.nextButton->setText(context.text(Text::next));
    stepFrame.fitButtons();
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    const char* picture = addressBook ? "help6c.bmp" : "help6b.bmp";
    stepFrame.showSidePicture(context.pictureFolder(picture), QString::fromUtf8(picture));
    frameCommands->enableReportButton();
    context.state.focusPosition = SourceBrowsePosition;
    sourceBrowse->setFocus();
}

void RepairPathsStep::setStepButtonsEnabled(bool enabled) {
    stepFrame.nextButton->setEnabled(enabled);
    stepFrame.backButton->setEnabled(enabled);
}

// A message of Next or of the browse: Back and Next wait while it is up.
void RepairPathsStep::tell(const QString& text) {
    setStepButtonsEnabled(false);
    context.prompts.information(context.caption(), text);
    setStepButtonsEnabled(true);
}

// Offers only the file types that suit the job. The choice is not stored in the job until Next.
void RepairPathsStep::runSourceBrowse() {
    context.state.focusPosition = SourceBrowsePosition;
    const QStringList filters = context.job.contactsMode
                                    ? QStringList{QStringLiteral("*.imb")}
                                    : QStringList{QStringLiteral("*.imh"), QStringLiteral("*.imm")};
    const QString chosen = context.shell.chooseFile(this, filters);
    // Nothing was chosen: both paths stay as they were.
    if (chosen.isEmpty()) {
        return;
    }
    sourceText->setText(chosen); // kept exactly as chosen
    // Only the presence of a dot is asked here; Next tests the extension itself.
    if (!chosen.contains(QLatin1Char('.'))) {
        sourceText->clear();
        tell(QStringLiteral("Invalid file path"));
        return;
    }
    // A "Repair" folder beside the chosen file is proposed.
    const std::filesystem::path folder = std::filesystem::path(chosen.toStdString()).parent_path();
    // For "/mail/Inbox.imm" this proposes "/mail/Repair", in place of any output path shown
    // before. The folder is not made until Next has asked.
    outputText->setText(QString::fromStdString((folder / "Repair").string()));
}

void RepairPathsStep::runOutputBrowse() {
    context.state.focusPosition = OutputBrowsePosition;
    const QString chosen =
        context.shell.chooseFolder(this, QString::fromUtf8(chooseRepairFolderTitle));
    // An empty choice keeps the present path, which may be the proposal made for the source.
    if (!chosen.isEmpty()) {
        outputText->setText(chosen);
    }
}

// The checks run from the source to the output, and each stops at the first problem with a
// message. Nothing is written to disk until all path checks have passed and the user has agreed to
// a new folder.
void RepairPathsStep::runNext() {
    if (nextRunning) {
        return;
    }
    // Cleared on whichever return is taken, so a refused path leaves Next ready for another try.
    const QScopedValueRollback<bool> running(nextRunning, true);
    RecoveryJob& job = context.job;
    const QString source = sourceText->text();
    const QString output = outputText->text();
    job.sourcePath = source.toStdString();
    if (source.isEmpty()) {
        tell(QStringLiteral("Enter Source Path"));
        context.state.focusPosition = ReportPosition;
        return;
    }
    if (!exists(source)) {
        tell(QStringLiteral("Source path doesn't exist"));
        context.state.focusPosition = ReportPosition;
        return;
    }
    if (!hasRepairExtension(source, job.contactsMode)) {
        tell(QStringLiteral("Invalid source path          "));
        return;
    }
    if (output.isEmpty()) {
        tell(QStringLiteral("Enter Destination Path"));
        sourceBrowse->setFocus();
        return;
    }
    // Before anything is made: the output may not reach the store (its folder, its
    // Attachments, or a folder that holds the store's folder).
    const std::filesystem::path sourcePath = source.toStdString();
    const std::filesystem::path outputFolder = output.toStdString();
    if (const std::optional<std::string> problem = outputFolderProblem(sourcePath, outputFolder)) {
        // This problem is recognised by its opening words, so a change to the wording in
        // outputFolderProblem must be made here too. Other problems are shown as they come.
        tell(problem->starts_with("the output folder must not be the folder of the source")
                 ? QStringLiteral("Source and Repaired path cannot be same.")
                 : QString::fromStdString(*problem));
        return;
    }
    if (!isDirectory(output)) {
        setStepButtonsEnabled(false);
        const bool create = context.prompts.askYesNo(
            context.caption(),
            QStringLiteral("Destination path doesn't exists. Do you want to create this path ?"));
        setStepButtonsEnabled(true);
        if (!create) {
            return;
        }
        // A result here is the reason for the failure; an empty one means the folder was made.
        if (const auto failure = createFolderPath(outputFolder)) {
            tell(QStringLiteral("Error Creating Path\n\n") + QString::fromStdString(*failure));
            return;
        }
    }
    job.repairFolder = output.toStdString();
    // The repaired file keeps the name of the source: "/mail/Inbox.imm" with the output
    // "/mail/Repair" gives "/mail/Repair/Inbox.imm".
    job.repairedFilePath = (outputFolder / sourcePath.filename()).string();
    // From here the buttons stay off until the results call has returned, so each way out below
    // must enable them again.
    setStepButtonsEnabled(false);
    // The mode changes only after the paths have passed, so a refused path leaves the job's mode
    // alone.
    chooseMode(job, job.contactsMode ? RecoveryMode::RepairAddressBook
                                     : RecoveryMode::RepairIncredimailFile);
    std::string failure;
    // A trial opening: the result is dropped at once, and only its success counts.
    if (!ReadOnlyFile::open(sourcePath, &failure)) {
        context.prompts.information(context.caption(),
                                    QStringLiteral("Failed to access ") + source);
        commands.terminateSelf();
        setStepButtonsEnabled(true);
        return;
    }
    job.repairKind = job.contactsMode ? "ADDRESS_EXTRACT" : "REPAIR";
    // composeReport works from the job, so it must follow this call to see what the job holds
    // after it. The report button is refreshed last, once the report has been composed.
    context.flow->openResults(this);
    setStepButtonsEnabled(true);
    SystemClock clock;
    composeReport(job, context.settings, clock);
    frameCommands->enableReportButton();
    context.state.focusPosition = ReportPosition;
}

// Undoes the mode that Next may have chosen, so the earlier step finds the job set to
// RecoverAndRepair.
void RepairPathsStep::runBack() {
    if (nextRunning) {
        return;
    }
    chooseMode(context.job, RecoveryMode::RecoverAndRepair);
    context.state.wizardDepth = 0;
    // Calls done() directly, because reject() is overridden to do nothing and would leave the step
    // open.
    done(QDialog::Rejected);
}

// QDialog routes a close request for a visible dialog through here as well, so that is ignored
// too.
void RepairPathsStep::reject() {
    // Esc belongs to the focused control; it never closes this step.
}

} // namespace kelvane::ui
