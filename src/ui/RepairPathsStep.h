// The step of the two repair modes: the IncrediMail file to repair, picked in the desktop's
// file chooser, and the folder the repaired mails or the contact listing go into (a "Repair"
// folder beside the file is proposed). Next checks both, refuses an output folder through
// which an output could reach the store, creates a missing folder when the user agrees, fills
// the job's repair values and opens the results dialog; when it closes, the report is written.
#pragma once

#include "ui/CommonCommands.h"
#include "ui/StepFrame.h"
#include "ui/WizardContext.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvane::controls {
class RoundedGroupBox;
}

namespace kelvane::ui {

class StepCommandFrame;
class StepKeyboard;

inline constexpr const char* chooseRepairFolderTitle = "Select folder for Repaired Mails";

class RepairPathsStep : public QDialog {
    Q_OBJECT
public:
    enum Position {
        SourceBrowsePosition = 0,
        OutputBrowsePosition = 1,
        BackPosition = 3,
        NextPosition,
        ReportPosition,
        HelpPosition,
        ExitPosition
    };

    explicit RepairPathsStep(WizardContext& context, QWidget* parent = nullptr);

    void runSourceBrowse();
    void runOutputBrowse();
    void runNext();
    void runBack();

    const StepFrame& frame() const { return stepFrame; }
    QLabel* sourceField() const { return sourceText; }
    QLabel* outputField() const { return outputText; }
    QPushButton* sourceBrowseButton() const { return sourceBrowse; }
    QPushButton* outputBrowseButton() const { return outputBrowse; }

protected:
    void reject() override;

private:
    void buildControls();
    void buildKeyboard();
    void openStep();
    void tell(const QString& text);
    void setStepButtonsEnabled(bool enabled);

    WizardContext& context;
    CommonCommands commands;
    StepFrame stepFrame;
    StepCommandFrame* frameCommands = nullptr;
    controls::RoundedGroupBox* sourceGroup = nullptr;
    controls::RoundedGroupBox* outputGroup = nullptr;
    QLabel* sourceLabel = nullptr;
    QLabel* outputLabel = nullptr;
    QLabel* sourceText = nullptr;
    QLabel* outputText = nullptr;
    QPushButton* sourceBrowse = nullptr;
    QPushButton* outputBrowse = nullptr;
    StepKeyboard* keyboard = nullptr;
    // Next is running: its checks, the step it opens and the wait for that step. Next, Back and
    // Exit do nothing meanwhile, so a second Enter queued behind the first opens nothing more.
    bool nextRunning = false;
};

} // namespace kelvane::ui
