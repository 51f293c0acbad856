// The commands of the frame every step shares, wired once: View Report, Help and Exit at the
// top, F1, the menu bar, the close box, and the exit question with the wait while a question
// is open (promptOpen). A step gives its differences as a StepTraits row and, where it moves
// the focus its own way after a question, a hook.
#pragma once

#include "ui/CommonCommands.h"
#include "ui/StepFrame.h"
#include "ui/StepTable.h"

#include <QObject>
#include <functional>

class QDialog;

namespace kelvane::ui {
class StepKeyboard;
}

namespace kelvane::ui {

class StepCommandFrame : public QObject {
    Q_OBJECT
public:
    StepCommandFrame(QDialog& step, StepFrame& frame, WizardContext& context,
                     CommonCommands& commands, const StepTraits& traits);

    // The step's focus positions, for putting the focus back after a question.
    StepKeyboard* keyboard = nullptr;
    // While this says yes (the step's Next is running), the frame's commands do nothing.
    std::function<bool()> isBusy;
    // Menu commands the step handles itself (the first step's modes); false: the common ones.
    std::function<bool(int commandId)> stepMenuCommand;
    // After a question answered No from the close box or Esc; without it the focus goes back
    // to the control at the step's focus position.
    std::function<void()> afterCloseQuestion;

    // Asks the exit question with `blanks`; Yes ends the program. While it is open Back, Next
    // and Exit are disabled and every other request to ask is ignored. False when a question
    // was already open and nothing was asked.
    bool askToExit(int blanks);
    // The Exit button, by click or Enter.
    void runExit();
    // The close box and, on the first step, Esc.
    void askFromCloseBox();
    // Enables the View Report button when the report file exists.
    void enableReportButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool busy() const { return isBusy && isBusy(); }
    void onMenuCommand(int commandId);
    void focusPosition(int position);
    void setQuestionButtonsEnabled(bool enabled);

    QDialog& step;
    StepFrame& frame;
    WizardContext& context;
    CommonCommands& commands;
    const StepTraits& traits;
};

} // namespace kelvane::ui
