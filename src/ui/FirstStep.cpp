/*
 * Runs the wizard's first window, where the user picks a disk and a recovery mode. The choices go
 * into the shared context.job, and the keyboard's place and the window's condition into
 * context.state. A mode shows in three places that must agree, the radio buttons, the menu's mark
 * and the job, so clicks and menu commands both end in chooseMode. Next hides the window, hands
 * control to context.flow, and on return shows the window again with the default mode and disk 0.
 * A flag and promptOpen keep Next from being entered twice.
 */
#include "ui/FirstStep.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/RoundedGroupBox.h"
#include "job/RecoveryMode.h"
#include "ui/CaptionFit.h"
#include "ui/DiskTree.h"
#include "ui/MenuCommands.h"
#include "ui/PropertyList.h"
#include "ui/StepCommandFrame.h"
#include "ui/StepKeyboard.h"
#include "ui/WizardFlow.h"

#include <QEvent>
#include <QRadioButton>
#include <QScopedValueRollback>

namespace kelvane::ui {

namespace {

// One row per mode button. The row's index is cast to ModeButton and also indexes modeButtons, so
// the rows must stand in the order of that enum.
struct ModeRow {
    RecoveryMode mode;
    int menuCommand;
    int top;    // dialog units
    int height; // dialog units: finding everything names its routes on a second line
};
// The rows leave 3 units between them: the first ends at 185 + 18 = 203 and the next starts at
// 206. The last ends at 255, above the mode group's lower edge at 174 + 88 = 262.
constexpr std::array<ModeRow, 5> modeRows = {{
    {RecoveryMode::FindEverything, MenuCommand::findEverything, 185, 18},
    {RecoveryMode::RecoverAndRepair, MenuCommand::recoverAndRepair, 206, 10},
    {RecoveryMode::RecoverAddressBook, MenuCommand::recoverAddressBook, 219, 10},
    {RecoveryMode::RepairIncredimailFile, MenuCommand::repairIncredimailFile, 232, 10},
    {RecoveryMode::RepairAddressBook, MenuCommand::repairAddressBook, 245, 10},
}};
// The mode a step opens with and returns to.
constexpr FirstStep::ModeButton defaultMode = FirstStep::FindEverything;

constexpr const char* noModeMessage = "Please select mode before continuing further";
constexpr const char* welcomePicture = "Step1.bmp";
constexpr const char* diskPicture = "Step2.bmp";
constexpr const char* modePicture = "Step3.bmp";

} // namespace

FirstStep::FirstStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext),
      stepFrame(*this, StepMenu::Kind::FirstStep, StepFrame::Buttons::NextOnly),
      frameCommands(
          new StepCommandFrame(*this, stepFrame, stepContext, commands, StepTable::firstStep)) {
    // The order matters: the keyboard takes pointers to the controls, and openStep fills the tree
    // and checks a button, so both need the controls to exist.
    buildControls();
    buildKeyboard();
    openStep();
    context.translateWindow(*this);
}

FirstStep::~FirstStep() {
    // The tree and the list lose the focus as the window goes: no step is left to tell.
    tree->disconnect(this);
    list->disconnect(this);
}

void FirstStep::buildControls() {
    QWidget* body = stepFrame.body();
    const DialogUnits& units = stepFrame.units();
    diskGroup = new controls::RoundedGroupBox(QString(), body);
    diskGroup->setGeometry(units.rect(5, 74, 168, 100));
    propertiesGroup = new controls::RoundedGroupBox(QString(), body);
    propertiesGroup->setGeometry(units.rect(177, 73, 291, 189));
    modeGroup = new controls::RoundedGroupBox(QString(), body);
    modeGroup->setGeometry(units.rect(5, 174, 168, 88));

    tree = new DiskTree(body);
    tree->setObjectName(QStringLiteral("diskTree"));
    tree->setGeometry(units.rect(9, 85, 160, 83));
    list = new PropertyList(QString(), body);
    list->setObjectName(QStringLiteral("propertyList"));
    list->setGeometry(units.rect(181, 85, 281, 171));
    list->setFocusPolicy(Qt::ClickFocus);

    for (std::size_t i = 0; i < modeRows.size(); ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(modeName(modeRows[i].mode)), body);
        button->setGeometry(units.rect(15, modeRows[i].top, 150, modeRows[i].height));
        // Click focus keeps Qt's own Tab order away from the button; Tab goes by the positions
        // given to StepKeyboard.
        button->setFocusPolicy(Qt::ClickFocus);
        modeButtons[i] = button;
        // clicked comes from the user and not from setChecked, so the code can check and uncheck
        // buttons without running chooseMode again.
        connect(button, &QRadioButton::clicked, this,
                [this, i] { chooseMode(static_cast<ModeButton>(i)); });
    }
    modeButtons[FindEverything]->setObjectName(QStringLiteral("findEverythingButton"));
    modeButtons[RecoverAndRepair]->setObjectName(QStringLiteral("recoverAndRepairButton"));

    connect(stepFrame.nextButton, &QPushButton::clicked, this, &FirstStep::runNext);
    connect(tree, &DiskTree::itemChosen, this, &FirstStep::onTreeItem);
    // While Next is running isInFront() is false, so the focus the tree loses when the window
    // hides is not recorded. The same goes for a minimised window.
    connect(tree, &DiskTree::focusLeft, this, [this] {
        if (isInFront() && !context.state.windowMinimised && context.state.focusPosition == 0) {
            context.state.focusPosition = TreePosition;
        }
    });
    connect(list, &PropertyList::focusLeft, this, [this](Qt::FocusReason reason) {
        if (!isInFront() || !focusIsHandedOn(reason)) {
            return;
        }
        // The position is set at once although the focus follows later, so a key handled in
        // between already counts from the mode buttons.
        context.state.focusPosition = ModePosition;
        // Once the focus change under way is done.
        QMetaObject::invokeMethod(
            this, [this] { modeButtons[defaultMode]->setFocus(); }, Qt::QueuedConnection);
    });
}

void FirstStep::buildKeyboard() {
    keyboard = new StepKeyboard(*this, context.state, context.job.promptOpen);
    keyboard->setPositions({
        {TreePosition, tree, {}, false},
        {ModePosition, modeButtons[defaultMode], {}, false},
        {NextPosition, stepFrame.nextButton, [this] { runNext(); }, false},
        {ReportPosition, stepFrame.reportButton, [this] { commands.viewReport(); }, true},
        {HelpPosition, stepFrame.helpButton, [this] { commands.showHelp(); }, false},
        {ExitPosition, stepFrame.exitButton, [this] { frameCommands->runExit(); }, false},
    });
    // Sets the picture that belongs to the position reached. The last branch relies on Report,
    // Help and Exit being numbered from ReportPosition upwards.
    keyboard->onTabReached = [this](int position) {
        // Tab into the tree selects the root. The tree's focus coming back with its window
        // keeps the item chosen before (or the one clicked), which the properties show.
        if (position == TreePosition && tree->root() != nullptr) {
            tree->setCurrentItem(tree->root());
        } else if (position == ModePosition) {
            showPicture(diskPicture);
        } else if (position == NextPosition) {
            showPicture(modePicture);
        } else if (position >= ReportPosition) {
            showPicture(welcomePicture);
        }
    };
    // The arrows stop at the first and the last mode button instead of leaving the group.
    keyboard->arrowHandling = [this](int key) {
        // With the first mode checked Up no longer navigates while Down still does; with the last
        // one checked it is the other way round. Up is also held back on positions after the
        // modes, and Down on Exit. Any other key passed in gets WithoutNavigation.
        const int position = context.state.focusPosition;
        if (key == Qt::Key_Up && position <= ModePosition &&
            !modeButtons[FindEverything]->isChecked()) {
            return StepKeyboard::ArrowHandling::Ordinary;
        }
        if (key == Qt::Key_Down && position != ExitPosition &&
            !modeButtons[RepairAddressBook]->isChecked()) {
            return StepKeyboard::ArrowHandling::Ordinary;
        }
        return StepKeyboard::ArrowHandling::WithoutNavigation;
    };
    frameCommands->keyboard = keyboard;
    frameCommands->isBusy = [this] { return nextRunning; };
    frameCommands->afterCloseQuestion = [this] { refocusAfterCloseQuestion(); };
    // False says that the id is not one of this step's modes, so the ids in modeRows are the ones
    // consumed here.
    frameCommands->stepMenuCommand = [this](int commandId) {
        const bool isModeCommand =
            std::any_of(modeRows.begin(), modeRows.end(),
                        [&](const ModeRow& row) { return row.menuCommand == commandId; });
        if (!isModeCommand) {
            return false;
        }
        onModeMenu(commandId);
        return true;
    };
}

// Puts the step into its opening state. The root must be in the tree before listDisks hangs the
// disks under it, and the disks must be listed before the first can be selected. As a selection
// made by the program emits no itemChosen, the job's disk number and the property rows are set
// here by hand.
void FirstStep::openStep() {
    setInterfaceTexts();
    context.job.installFolder = context.installFolder();
    tree->resetWithRoot();
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    listDisks();
    kelvane::chooseMode(context.job, modeRows[defaultMode].mode);
    showPicture(welcomePicture);
    frameCommands->enableReportButton();
    context.state.focusPosition = TreePosition;
    context.state.windowMinimised = false;
    context.state.shiftHeld = false;
    modeButtons[defaultMode]->setChecked(true);
    modeButtons[RecoverAddressBook]->setEnabled(true);
    selectFirstDisk();
    context.job.diskNumber = 0;
    showDiskProperties(0);
    stepFrame.menu->checkMode(modeRows[defaultMode].menuCommand);
}

void FirstStep::setInterfaceTexts() {
    diskGroup->setTitle(context.text(Text::selectDisk));
    propertiesGroup->setTitle(context.text(Text::diskProperties));
    modeGroup->setTitle(context.text(Text::recoveryModes));
    list->setHeaderText(context.text(Text::propertiesHeader));
    tree->setAccessibleName(diskGroup->title());
    list->setAccessibleName(propertiesGroup->title());
    modeButtons[RecoverAndRepair]->setText(context.text(Text::searchAndRepair));
    modeButtons[FindEverything]->setText(context.text(Text::findEverythingButton));
    stepFrame.nextButton->setText(context.text(Text::next));
    // Growing and fitting depend on the captions, so they come after the texts are set.
    for (QRadioButton* button : modeButtons) {
        growToCaption(*button);
    }
    stepFrame.fitButtons();
}

void FirstStep::listDisks() {
    QTreeWidgetItem* root = tree->root();
    for (int disk : context.disks.discoverDisks()) {
        // The text is the link back to the disk: onTreeItem reads the number from it with
        // diskNumberOfText, so "Disk12" gives 12. The prefix must stay four characters long.
        tree->addChild(root, QStringLiteral("Disk%1").arg(disk));
    }
    root->setExpanded(true);
    tree->setFocus();
    tree->setCurrentItem(root);
}

void FirstStep::selectFirstDisk() {
    QTreeWidgetItem* root = tree->root();
    // Without disks the root stays the current item, as listDisks left it.
    if (root != nullptr && root->childCount() > 0) {
        tree->setFocus();
        // Chosen by the program: the job's disk stays as it is.
        tree->setCurrentItem(root->child(0));
    }
}

void FirstStep::showDiskProperties(int diskNumber) {
    list->showRows(context.translatedRows(context.disks.diskPropertyRows(diskNumber)));
}

void FirstStep::showPicture(const char* fileName) {
    stepFrame.showSidePicture(context.pictureFolder(fileName), QString::fromUtf8(fileName));
}

// False from the start of runNext until it returns, which includes the time the later steps are
// open.
bool FirstStep::isInFront() const {
    return isVisible() && !nextRunning;
}

// Qt does not let the checked button of an auto-exclusive group be unchecked, so the rule is
// lifted for the moment. Afterwards it is possible that no button is checked; runNext tests for
// that.
void FirstStep::uncheck(ModeButton mode) {
    QRadioButton* button = modeButtons[mode];
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

bool FirstStep::anyModeChecked() const {
    return std::any_of(modeButtons.begin(), modeButtons.end(),
                       [](const QRadioButton* button) { return button->isChecked(); });
}

// Takes a mode over into the job and the menu, then adjusts the picture, the buttons and the focus
// position for it. It does not check the mode's own button: a click has done so already, and
// onModeMenu does it before calling.
void FirstStep::chooseMode(ModeButton mode) {
    RecoveryJob& job = context.job;
    kelvane::chooseMode(job, modeRows[mode].mode);
    stepFrame.menu->checkMode(modeRows[mode].menuCommand);
    switch (mode) {
    case FindEverything:
        showPicture(modePicture);
        if (modeButtons[FindEverything]->isChecked()) {
            context.state.focusPosition = ModePosition;
        }
        for (ModeButton other :
             {RecoverAndRepair, RecoverAddressBook, RepairIncredimailFile, RepairAddressBook}) {
            uncheck(other);
        }
        modeButtons[RecoverAddressBook]->setEnabled(true);
        modeButtons[FindEverything]->setFocus();
        break;
    case RecoverAndRepair:
        showPicture(modePicture);
        if (modeButtons[RecoverAndRepair]->isChecked()) {
            context.state.focusPosition = ModePosition;
        }
        uncheck(FindEverything);
        uncheck(RepairAddressBook);
        uncheck(RecoverAddressBook);
        uncheck(RepairIncredimailFile);
        modeButtons[RecoverAddressBook]->setEnabled(true);
        modeButtons[RecoverAndRepair]->setFocus();
        break;
    case RepairIncredimailFile:
        stepFrame.nextButton->setEnabled(true);
        showPicture(modePicture);
        uncheck(RecoverAddressBook);
        modeButtons[RepairAddressBook]->setEnabled(true);
        context.state.focusPosition = ModePosition;
        break;
    // For the address-book modes the job and the menu mark set above are all that changes; picture
    // and focus position stay.
    case RecoverAddressBook:
    case RepairAddressBook:
        break;
    }
}

void FirstStep::onModeMenu(int commandId) {
    for (std::size_t i = 0; i < modeRows.size(); ++i) {
        if (modeRows[i].menuCommand == commandId) {
            // The others are unchecked first, then this one is checked. setChecked emits no
            // clicked, so chooseMode has to be called directly. An id found in no row changes
            // nothing.
            for (std::size_t other = 0; other < modeRows.size(); ++other) {
                if (other != i) {
                    uncheck(static_cast<ModeButton>(other));
                }
            }
            modeButtons[i]->setChecked(true);
            chooseMode(static_cast<ModeButton>(i));
            return;
        }
    }
}

void FirstStep::onTreeItem(QTreeWidgetItem* item, bool byClick) {
    // The arrow keys leave the position alone; a click moves it to the tree even when the rest is
    // skipped because a later step is open.
    if (byClick) {
        context.state.focusPosition = TreePosition;
    }
    if (context.state.wizardDepth != 0) {
        return;
    }
    const QString text = item->text(0);
    // The root item names no disk: the search then reads disk 0.
    const bool isComputer = item->parent() == nullptr;
    context.job.diskNumber = isComputer ? 0 : diskNumberOfText(text);
    showPicture(diskPicture);
    // Choosing the root leaves the rows shown before in the list.
    if (!isComputer) {
        showDiskProperties(context.job.diskNumber);
    }
    modeButtons[FindEverything]->setEnabled(true);
    modeButtons[RecoverAndRepair]->setEnabled(true);
    modeButtons[RepairIncredimailFile]->setEnabled(true);
    // If file repair was the checked mode, no mode is checked after this, and Next answers with
    // its message until the user picks one again.
    uncheck(RepairIncredimailFile);
}

void FirstStep::runNext() {
    // Prompts and later steps run while this method is still active, so a second Next arriving
    // meanwhile must be dropped here.
    if (nextRunning || context.job.promptOpen.load() == 1) {
        return;
    }
    // Resets the flag on each way out, the early return below included.
    const QScopedValueRollback<bool> running(nextRunning, true);
    if (!anyModeChecked()) {
        QRadioButton* first = modeButtons[RecoverAndRepair];
        // Remembered because the button may have been disabled before the message; afterwards it
        // gets its former state back and is not simply enabled.
        const bool firstWasEnabled = first->isEnabled();
        stepFrame.nextButton->setEnabled(false);
        first->setEnabled(false);
        modeButtons[RepairIncredimailFile]->setEnabled(false);
        stepFrame.exitButton->setEnabled(false);
        // Marks the prompt as open for as long as the message shows, which makes runNext and the
        // exit question hold back. It must return to 0 afterwards, or Next would stay dead.
        context.job.promptOpen = 1;
        context.prompts.information(context.caption(), QString::fromUtf8(noModeMessage));
        stepFrame.nextButton->setEnabled(true);
        first->setEnabled(firstWasEnabled);
        modeButtons[RepairIncredimailFile]->setEnabled(true);
        stepFrame.exitButton->setEnabled(true);
        context.job.promptOpen = 0;
        (first->isEnabled() ? first : modeButtons[RepairIncredimailFile])->setFocus();
        showPicture(diskPicture);
        list->clear();
        return;
    }
    // Read before the flow starts, since runReturnActions resets the job to the default mode
    // before it uses the answer.
    const bool toPartitionStep = isRawMode(context.job.mode);
    ++context.state.wizardDepth;
    // nextRunning is already true here, so the focus changes caused by hiding do not alter the
    // stored focus position.
    hide();
    stepFrame.nextButton->setFocus();
    context.flow->openAfterFirstStep(this);
    context.state.chainEnded = false;
    show();
    runReturnActions(toPartitionStep);
}

// Brings the buttons, the job and the menu mark back to the default together. Each is set
// separately because setChecked does not trigger chooseMode.
void FirstStep::restoreDefaultMode() {
    for (std::size_t i = 0; i < modeRows.size(); ++i) {
        if (i != defaultMode) {
            uncheck(static_cast<ModeButton>(i));
        }
    }
    modeButtons[defaultMode]->setChecked(true);
    kelvane::chooseMode(context.job, modeRows[defaultMode].mode);
    stepFrame.menu->checkMode(modeRows[defaultMode].menuCommand);
}

void FirstStep::runReturnActions(bool afterPartitionStep) {
    restoreDefaultMode();
    showPicture(welcomePicture);
    context.job.diskNumber = 0;
    showDiskProperties(0);
    frameCommands->enableReportButton();
    // Coming back from the partition step puts the position on Next; otherwise it stays as the
    // later steps left it.
    if (afterPartitionStep) {
        context.state.focusPosition = NextPosition;
    }
}

// From Next the focus goes back to a mode button, and the position follows it. Report, Help and
// Exit get their own focus back, while on the tree and the modes nothing is moved.
void FirstStep::refocusAfterCloseQuestion() {
    switch (context.state.focusPosition) {
    case NextPosition: {
        QRadioButton* first = modeButtons[RecoverAndRepair];
        (first->isEnabled() ? first : modeButtons[RepairIncredimailFile])->setFocus();
        context.state.focusPosition = ModePosition;
        break;
    }
    case ReportPosition:
    case HelpPosition:
    case ExitPosition:
        keyboard->focusTargetAt(context.state.focusPosition)->setFocus();
        break;
    default:
        break;
    }
}

// QDialog calls this on Esc, and its own version would hide the window. That version is not
// called, so the window stays open unless the exit question is answered with Yes.
void FirstStep::reject() {
    // Esc asks as the close box does.
    frameCommands->askFromCloseBox();
}

void FirstStep::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // The tree's focusLeft handler reads this, so that minimising the window does not count as
        // leaving the tree.
        context.state.windowMinimised = isMinimized();
    }
    QDialog::changeEvent(event);
}

} // namespace kelvane::ui
