/*
 * Builds the menu bar and turns a click on an item into commandTriggered with that item's id. The
 * constructor fills the actions map through addCommand, and the later lookups and check marks work
 * on that map. The menu carries out no command itself; whoever listens to the signal does.
 */
#include "ui/StepMenu.h"

#include "job/RecoveryMode.h"
#include "ui/Artwork.h"
#include "ui/MenuCommands.h"

namespace kelvane::ui {

namespace {

// The commands that share one check mark. Each must be added to the menu before the loops over
// this list use it.
constexpr int modeCommands[] = {MenuCommand::findEverything, MenuCommand::recoverAndRepair,
                                MenuCommand::recoverAddressBook, MenuCommand::repairIncredimailFile,
                                MenuCommand::repairAddressBook};

} // namespace

StepMenu::StepMenu(Kind kind, QWidget* parent) : QMenuBar(parent) {
    QMenu* options = addMenu(QStringLiteral("Op&tions"));
    addCommand(options, QStringLiteral("&View Report"), MenuCommand::viewReport);
    QMenu* modes = options->addMenu(QStringLiteral("Recovery Modes"));
    modesMenu = modes;
    const bool firstStep = kind == Kind::FirstStep;
    addCommand(modes, QString::fromUtf8(modeName(RecoveryMode::FindEverything)),
               MenuCommand::findEverything);
    addCommand(modes, QString::fromUtf8(modeName(RecoveryMode::RecoverAndRepair)),
               MenuCommand::recoverAndRepair);
    addCommand(modes, QString::fromUtf8(modeName(RecoveryMode::RecoverAddressBook)),
               MenuCommand::recoverAddressBook);
    // The same command has another caption on later steps; only the text differs, not the id.
    addCommand(modes,
               firstStep ? QString::fromUtf8(modeName(RecoveryMode::RepairIncredimailFile))
                         : QStringLiteral("Repair and Undelete"),
               MenuCommand::repairIncredimailFile);
    addCommand(modes, QString::fromUtf8(modeName(RecoveryMode::RepairAddressBook)),
               MenuCommand::repairAddressBook);
    for (int command : modeCommands) {
        // operator[] would insert a null action for an id not added above, so this loop has to
        // follow the addCommand calls.
        actions[command]->setCheckable(true);
    }
    modes->menuAction()->setEnabled(firstStep);
    addCommand(options, QStringLiteral("E&xit"), MenuCommand::exit);

    QMenu* support = addMenu(QStringLiteral("&Support"));
    addCommand(support, QStringLiteral("&Online"), MenuCommand::online);
    addCommand(support, QStringLiteral("&Telephonic"), MenuCommand::telephonic);

    QMenu* help = addMenu(QStringLiteral("&Help"));
    addCommand(help, QStringLiteral("&Contents        "), MenuCommand::contents);
    addCommand(help, QStringLiteral("&About..."), MenuCommand::about);
}

QAction* StepMenu::addCommand(QMenu* menu, const QString& text, int commandId) {
    QAction* item = menu->addAction(text);
    item->setData(commandId);
    // The same picture whether checked or not; a command without a picture shows none.
    item->setIcon(artwork::menuPicture(commandId));
    item->setIconVisibleInMenu(true);
    connect(item, &QAction::triggered, this,
            [this, commandId] { emit commandTriggered(commandId); });
    actions[commandId] = item;
    return item;
}

QAction* StepMenu::action(int commandId) const {
    const auto found = actions.find(commandId);
    return found == actions.end() ? nullptr : found->second;
}

// A click toggles the clicked item's own mark and leaves the others alone, so this is what
// restores a single mark. An id outside the list, such as 0, clears them all.
void StepMenu::checkMode(int modeCommandId) {
    for (int command : modeCommands) {
        actions[command]->setChecked(command == modeCommandId);
    }
}

int StepMenu::checkedMode() const {
    for (int command : modeCommands) {
        // at() because the method is const; it throws for an id that was never added.
        if (actions.at(command)->isChecked()) {
            return command;
        }
    }
    return 0;
}

} // namespace kelvane::ui
