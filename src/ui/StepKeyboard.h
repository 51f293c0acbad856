// The keyboard model of the steps. A step numbers its commands and controls (its focus
// positions); this filter sees the step's keys before the ordinary dialog handling:
//   Shift down/up     sets/clears shiftHeld, then the ordinary handling
//   Tab               next position (wrapping; positions that may be skipped are skipped while
//                     their control is disabled); nothing while Shift is held or, where the
//                     step says so, while a prompt is open. Shift+Tab does nothing.
//   Enter             runs the command at the position; positions without one get the
//                     ordinary handling
//   arrows            the step decides (delivered without navigation unless it says otherwise)
// A step that is hidden gets no keys, so its keyboard handling rests while a later step runs.
#pragma once

#include "ui/WizardState.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <vector>

class QDialog;
class QKeyEvent;
class QWidget;

namespace kelvane::ui {

class StepKeyboard : public QObject {
    Q_OBJECT
public:
    struct Position {
        int number = 0;
        QPointer<QWidget> focusTarget;    // gets the focus when Tab reaches the position
        std::function<void()> command;    // run by Enter; empty: ordinary handling
        bool skippedWhenDisabled = false; // Tab passes it while focusTarget is disabled
    };
    // What an arrow key does at the focused control.
    enum class ArrowHandling { Ordinary, WithoutNavigation };

    StepKeyboard(QDialog& step, WizardState& state, std::atomic<int>& promptOpen);

    void setPositions(std::vector<Position> positions);
    // Runs after Tab has reached a position and moved the focus.
    std::function<void(int position)> onTabReached;
    // Decides the arrow keys; without it every arrow is delivered without navigation.
    std::function<ArrowHandling(int key)> arrowHandling;
    // Tab moves nothing while a prompt is open.
    bool tabWaitsForPrompt = true;
    // Keys are handled only while this says yes (a step may rest while it waits for another).
    std::function<bool()> isListening;

    // Moves to the next position as Tab does.
    void advance();
    // The control that holds the focus at `number`, or none.
    QWidget* focusTargetAt(int number) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKeyPress(QWidget* receiver, QKeyEvent* key);
    const Position* positionAt(int number) const;
    bool isSkipped(const Position& position) const;

    QDialog& step;
    WizardState& state;
    std::atomic<int>& promptOpen;
    std::vector<Position> positions;
};

} // namespace kelvane::ui
