// The menu bar of the steps: Options (View Report, Recovery Modes, Exit), Support (Online,
// Telephonic) and Help (Contents, About). Each item carries its command id; the steps react
// to commandTriggered. Only the first step may change the recovery mode from here.
#pragma once

#include <QMenuBar>
#include <map>

namespace kelvane::ui {

class StepMenu : public QMenuBar {
    Q_OBJECT
public:
    enum class Kind { FirstStep, LaterStep };
    StepMenu(Kind kind, QWidget* parent);

    QAction* action(int commandId) const;
    // The check mark of the Recovery Modes submenu on this mode command only.
    void checkMode(int modeCommandId);
    // The mode command that carries the check mark, or 0.
    int checkedMode() const;
    // False where the Recovery Modes submenu is greyed.
    bool modeCommandsEnabled() const { return modesMenu->menuAction()->isEnabled(); }

signals:
    void commandTriggered(int commandId);

private:
    QAction* addCommand(QMenu* menu, const QString& text, int commandId);
    std::map<int, QAction*> actions;
    QMenu* modesMenu = nullptr;
};

} // namespace kelvane::ui
