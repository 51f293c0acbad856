/*
 * Connects the commands that steps have in common (report, help, exit, menu and close box) to one
 * step's dialog. Button clicks and menu choices arrive as signals, while the close box is caught
 * by an event filter on the dialog. The exit button, the exit menu entry and the close box all
 * meet in askToExit, and focusPosition keeps the remembered position in context.state in line with
 * the focused button.
 */
#include "ui/StepCommandFrame.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "ui/MenuCommands.h"
#include "ui/StepKeyboard.h"

#include <QDialog>
#include <QEvent>
#include <QShortcut>

namespace kelvane::ui {

// Being a child of the step, this object is deleted with it, and its connections and event filter
// go at the same time.
StepCommandFrame::StepCommandFrame(QDialog& step, StepFrame& frame, WizardContext& context,
                                   CommonCommands& commands, const StepTraits& traits)
    : QObject(&step), step(step), frame(frame), context(context), commands(commands),
      traits(traits) {
    step.setObjectName(QString::fromUtf8(traits.objectName));
    step.installEventFilter(this);
    connect(frame.reportButton, &QAbstractButton::clicked, this, [this] {
        // In these lambdas `this->` is required: a bare `step` would name the constructor's
        // parameter, which is not captured.
        if (busy() || !this->step.isVisible()) {
            return;
        }
        this->commands.viewReport();
        focusPosition(this->traits.reportPosition);
    });
    connect(frame.helpButton, &QAbstractButton::clicked, this, [this] {
        if (this->commands.showHelp()) {
            focusPosition(this->traits.helpPosition);
        }
    });
    connect(frame.exitButton, &QAbstractButton::clicked, this, &StepCommandFrame::runExit);
    connect(frame.menu, &StepMenu::commandTriggered, this, &StepCommandFrame::onMenuCommand);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), &step);
    connect(helpKey, &QShortcut::activated, this, [this] { this->commands.showHelp(); });
}

void StepCommandFrame::enableReportButton() {
    frame.reportButton->setEnabled(reportFileExists(context.settings));
}

// Next and Back may be null in a frame, so each pointer is tested. The casts give the list one
// element type, without which it could not be deduced.
void StepCommandFrame::setQuestionButtonsEnabled(bool enabled) {
    for (QWidget* button :
         {static_cast<QWidget*>(frame.nextButton), static_cast<QWidget*>(frame.backButton),
          static_cast<QWidget*>(frame.exitButton)}) {
        if (button != nullptr) {
            button->setEnabled(enabled);
        }
    }
}

// The callback disables the question buttons when the asking starts and enables them again when it
// is over.
bool StepCommandFrame::askToExit(int blanks) {
    return commands.confirmExit(blanks,
                                [this](bool asking) { setQuestionButtonsEnabled(!asking); });
}

void StepCommandFrame::focusPosition(int position) {
    const std::pair<int, QWidget*> commandsAt[] = {
        {traits.backPosition, frame.backButton},     {traits.nextPosition, frame.nextButton},
        {traits.reportPosition, frame.reportButton}, {traits.helpPosition, frame.helpButton},
        {traits.exitPosition, frame.exitButton},
    };
    for (const auto& [at, widget] : commandsAt) {
        // A negative position marks a command that takes no part, and a missing button is passed
        // over. If nothing matches, both the focus and the remembered position stay as they were.
        if (at == position && at >= 0 && widget != nullptr) {
            context.state.focusPosition = position;
            widget->setFocus();
        }
    }
}

void StepCommandFrame::runExit() {
    if (busy()) {
        return;
    }
    if (askToExit(traits.exitButtonBlanks)) {
        focusPosition(traits.exitPosition);
    }
}

void StepCommandFrame::askFromCloseBox() {
    if (!askToExit(traits.closeBoxBlanks)) {
        return;
    }
    // A step's own handler takes precedence; without one, the focus goes back to the control at
    // the remembered position, if there is a keyboard order to look it up in.
    if (afterCloseQuestion) {
        afterCloseQuestion();
    } else if (keyboard != nullptr) {
        if (QWidget* target = keyboard->focusTargetAt(context.state.focusPosition)) {
            target->setFocus();
        }
    }
}

void StepCommandFrame::onMenuCommand(int commandId) {
    // The step sees the command first, and a true result means it is dealt with, so a step can
    // replace even the exit entry.
    if (stepMenuCommand && stepMenuCommand(commandId)) {
        return;
    }
    if (commandId == MenuCommand::exit) {
        askToExit(menuExitBlanks);
        return;
    }
    commands.runMenuCommand(commandId, &step);
}

bool StepCommandFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &step && event->type() == QEvent::Close) {
        // The close box asks; the step itself closes only through its own moves.
        event->ignore();
        askFromCloseBox();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvane::ui
