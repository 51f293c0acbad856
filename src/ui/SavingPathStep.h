// The saving path step of the raw modes: the folder that receives what the search finds. The
// folder is picked in the desktop's folder chooser only; Next checks it, offers to create a
// missing one, asks before a folder with an earlier search's files is used again, stores it
// as the job's save path and hands over to the search step.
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

inline constexpr const char* chooseSaveFolderTitle = "Select Path for Saving Mails";

class SavingPathStep : public QDialog {
    Q_OBJECT
public:
    enum Position {
        BrowsePosition = 0,
        BackPosition,
        NextPosition,
        ReportPosition,
        HelpPosition,
        ExitPosition
    };

    explicit SavingPathStep(WizardContext& context, QWidget* parent = nullptr);

    void runBrowse();
    void runNext();
    void runBack();

    const StepFrame& frame() const { return stepFrame; }
    QLabel* pathField() const { return pathText; }
    QPushButton* browseButton() const { return browse; }

protected:
    void reject() override;

private:
    void buildControls();
    void buildKeyboard();
    void openStep();
    void rejectInput();
    // False when the folder is on the disk being read and the user does not want it.
    bool mayWriteBeside(const QString& path);

    WizardContext& context;
    CommonCommands commands;
    StepFrame stepFrame;
    StepCommandFrame* frameCommands = nullptr;
    controls::RoundedGroupBox* savingGroup = nullptr;
    QLabel* pathLabel = nullptr;
    QLabel* pathText = nullptr;
    QPushButton* browse = nullptr;
    StepKeyboard* keyboard = nullptr;
    // Next is running: its checks, the step it opens and the wait for that step. Next, Back and
    // Exit do nothing meanwhile, so a second Enter queued behind the first opens nothing more.
    bool nextRunning = false;
};

} // namespace kelvane::ui
