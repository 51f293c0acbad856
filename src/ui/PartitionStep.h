// The partition step of the raw modes: the chosen disk with its partitions, the properties of
// the selected one, and the start and end sector fields that become the search range. Every
// edit of a field is checked at once (a negative or non-numeric text is undone); Next checks
// the range and hands over to the next step through the wizard flow.
#pragma once

#include "ui/CommonCommands.h"
#include "ui/StepFrame.h"
#include "ui/WizardContext.h"

#include <QDialog>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QTreeWidgetItem;

namespace kelvane::controls {
class RoundedGroupBox;
}

namespace kelvane::ui {

class DiskTree;
class PropertyList;
class StepCommandFrame;
class StepKeyboard;

inline constexpr const char* sectorMessageCaption = "KV for Inredimail";

class PartitionStep : public QDialog {
    Q_OBJECT
public:
    enum Position {
        TreePosition = 0,
        StartPosition,
        EndPosition,
        BackPosition,
        NextPosition,
        ReportPosition,
        HelpPosition,
        ExitPosition
    };

    explicit PartitionStep(WizardContext& context, QWidget* parent = nullptr);
    ~PartitionStep() override;

    void runNext();
    void runBack();

    const StepFrame& frame() const { return stepFrame; }
    DiskTree* diskTree() const { return tree; }
    PropertyList* propertyList() const { return list; }
    QLineEdit* startField() const { return startEdit; }
    QLineEdit* endField() const { return endEdit; }

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Field { Start, End };

    void buildControls();
    void buildKeyboard();
    void openStep();
    void setInterfaceTexts();
    void buildTree();
    void showPartitionProperties(int diskNumber, int partitionIndex);
    void onFieldEdited(Field field);
    void onTreeItem(QTreeWidgetItem* item, bool byClick);
    void setStepButtonsEnabled(bool enabled);
    // Visible and not waiting for a later step: the focus rules of the tree and list apply.
    bool isInFront() const;

    WizardContext& context;
    CommonCommands commands;
    StepFrame stepFrame;
    StepCommandFrame* frameCommands = nullptr;
    controls::RoundedGroupBox* treeGroup = nullptr;
    controls::RoundedGroupBox* detailsGroup = nullptr;
    controls::RoundedGroupBox* parametersGroup = nullptr;
    DiskTree* tree = nullptr;
    PropertyList* list = nullptr;
    QLabel* startLabel = nullptr;
    QLabel* endLabel = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    StepKeyboard* keyboard = nullptr;
    // Next is running: its checks, the step it opens and the wait for that step. Next, Back and
    // Exit do nothing meanwhile, so a second Enter queued behind the first opens nothing more.
    bool nextRunning = false;
    std::uint64_t diskSectors = 0; // the complete disk's size: a range must end within it
};

} // namespace kelvane::ui
