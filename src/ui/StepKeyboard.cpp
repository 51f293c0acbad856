#include "ui/StepKeyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

namespace kelvane::ui {

StepKeyboard::StepKeyboard(QDialog& step, WizardState& state, std::atomic<int>& promptOpen)
    : QObject(&step), step(step), state(state), promptOpen(promptOpen) {
    qApp->installEventFilter(this);
}

void StepKeyboard::setPositions(std::vector<Position> newPositions) {
    positions = std::move(newPositions);
    std::sort(positions.begin(), positions.end(),
              [](const Position& a, const Position& b) { return a.number < b.number; });
}

const StepKeyboard::Position* StepKeyboard::positionAt(int number) const {
    for (const Position& position : positions) {
        if (position.number == number) {
            return &position;
        }
    }
    return nullptr;
}

QWidget* StepKeyboard::focusTargetAt(int number) const {
    const Position* position = positionAt(number);
    return position != nullptr ? position->focusTarget.data() : nullptr;
}

bool StepKeyboard::isSkipped(const Position& position) const {
    return position.skippedWhenDisabled && position.focusTarget &&
           !position.focusTarget->isEnabled();
}

void StepKeyboard::advance() {
    if (positions.empty()) {
        return;
    }
    // The first listed position after the current one that is not skipped, wrapping round;
    // each position is looked at once at most.
    auto next = std::upper_bound(
        positions.begin(), positions.end(), state.focusPosition,
        [](int number, const Position& position) { return number < position.number; });
    for (std::size_t tries = 0; tries < positions.size(); ++tries) {
        if (next == positions.end()) {
            next = positions.begin();
        }
        if (!isSkipped(*next)) {
            state.focusPosition = next->number;
            if (next->focusTarget) {
                next->focusTarget->setFocus(Qt::TabFocusReason);
            }
            if (onTabReached) {
                onTabReached(next->number);
            }
            return;
        }
        ++next;
    }
}

bool StepKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr || receiver->window() != &step || !step.isVisible() ||
        (isListening && !isListening())) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Shift) {
            state.shiftHeld = false;
        }
        return false;
    }
    return handleKeyPress(receiver, key);
}

bool StepKeyboard::handleKeyPress(QWidget* receiver, QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Shift:
        state.shiftHeld = true;
        return false;
    case Qt::Key_Backtab:
        return true;
    case Qt::Key_Tab:
        if (!state.shiftHeld && !(key->modifiers() & Qt::ShiftModifier) &&
            !(tabWaitsForPrompt && promptOpen.load() == 1)) {
            advance();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const Position* position = positionAt(state.focusPosition);
        if (position == nullptr || !position->command) {
            return false;
        }
        // Run once the key has been delivered, so a command that opens a modal step or box
        // does not nest inside the key event.
        QTimer::singleShot(0, &step, position->command);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const ArrowHandling handling =
            arrowHandling ? arrowHandling(key->key()) : ArrowHandling::WithoutNavigation;
        // Buttons move the focus themselves on arrows; other controls (tree, fields) use the
        // key and keep it. A key no control used would reach the dialog, which ignores it.
        return handling == ArrowHandling::WithoutNavigation &&
               qobject_cast<QAbstractButton*>(receiver) != nullptr;
    }
    default:
        return false;
    }
}

} // namespace kelvane::ui
