// The first step and main window: the disk tree with the chosen disk's properties, and the
// recovery modes, kept in agreement with the Recovery Modes menu, the job's mode
// and contactsMode. Next leads into the chain of the chosen mode through the wizard flow.
#pragma once

#include "ui/CommonCommands.h"
#include "ui/StepFrame.h"
#include "ui/WizardContext.h"

#include <QDialog>
#include <array>

class QRadioButton;
class QTreeWidgetItem;

namespace kelvane::controls {
class RoundedGroupBox;
}

namespace kelvane::ui {

class DiskTree;
class PropertyList;
class StepCommandFrame;
class StepKeyboard;

class FirstStep : public QDialog {
    Q_OBJECT
public:
    // Focus positions of this step.
    enum Position {
        TreePosition = 1,
        ModePosition,
        NextPosition,
        ReportPosition,
        HelpPosition,
        ExitPosition
    };
    // The mode buttons in arrow-key order.
    enum ModeButton {
        FindEverything,
        RecoverAndRepair,
        RecoverAddressBook,
        RepairIncredimailFile,
        RepairAddressBook
    };

    explicit FirstStep(WizardContext& context, QWidget* parent = nullptr);
    ~FirstStep() override;

    // The Next command, as the button, the menu or Enter run it.
    void runNext();

    const StepFrame& frame() const { return stepFrame; }
    QRadioButton* modeButton(ModeButton mode) const { return modeButtons[mode]; }
    DiskTree* diskTree() const { return tree; }
    PropertyList* propertyList() const { return list; }

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildKeyboard();
    void openStep();
    void setInterfaceTexts();
    void listDisks();
    void selectFirstDisk();
    void showDiskProperties(int diskNumber);
    void showPicture(const char* fileName);

    void chooseMode(ModeButton mode);
    void onModeMenu(int commandId);
    void onTreeItem(QTreeWidgetItem* item, bool byClick);
    void refocusAfterCloseQuestion();
    void restoreDefaultMode();
    void runReturnActions(bool afterPartitionStep);
    void uncheck(ModeButton mode);
    bool anyModeChecked() const;
    // Visible and not waiting for a later step: the focus rules of the tree and list apply.
    bool isInFront() const;

    WizardContext& context;
    CommonCommands commands;
    StepFrame stepFrame;
    StepCommandFrame* frameCommands = nullptr;
    controls::RoundedGroupBox* diskGroup = nullptr;
    controls::RoundedGroupBox* propertiesGroup = nullptr;
    controls::RoundedGroupBox* modeGroup = nullptr;
    DiskTree* tree = nullptr;
    PropertyList* list = nullptr;
    std::array<QRadioButton*, 5> modeButtons{};
    StepKeyboard* keyboard = nullptr;
    // Next is running: its checks, the step it opens and the wait for that step. Next, Back and
    // Exit do nothing meanwhile, so a second Enter queued behind the first opens nothing more.
    bool nextRunning = false;
};

} // namespace kelvane::ui
