/*
 * Passes the texts of built widgets and of message boxes through a Translation function and puts
 * the results in their place. translateWindowTexts goes over a window and its descendants, and
 * translateWidget picks the text to replace by the kind of widget. TranslatingPrompter does the
 * same to a message before the prompter it wraps shows it. The current text is what gets looked
 * up, so a window has to be translated while it still has its English texts.
 */
#include "ui/WindowTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace kelvane::ui {

namespace {

// Goes down into submenus: a submenu's title is the text of its action, its entries are reached by
// the recursion. Actions without text, such as plain separators, are left alone.
void translateMenu(const QList<QAction*>& actions, const Translation& translate) {
    for (QAction* action : actions) {
        if (!action->text().isEmpty()) {
            action->setText(translate(action->text()));
        }
        if (QMenu* menu = action->menu()) {
            translateMenu(menu->actions(), translate);
        }
    }
}

void translateTree(QTreeWidget& tree, const Translation& translate) {
    if (QTreeWidgetItem* header = tree.headerItem()) {
        for (int column = 0; column < header->columnCount(); ++column) {
            header->setText(column, translate(header->text(column)));
        }
    }
    // Only the items a step names itself (the computer at the root); disks and partitions
    // are names.
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree.topLevelItem(i);
        item->setText(0, translate(item->text(0)));
    }
}

void translateTable(QTableWidget& table, const Translation& translate) {
    for (int column = 0; column < table.columnCount(); ++column) {
        // Null for a column whose header was never set. The cells are not touched.
        if (QTableWidgetItem* header = table.horizontalHeaderItem(column)) {
            header->setText(translate(header->text()));
        }
    }
}

void translateWidget(QWidget& widget, const Translation& translate) {
    // Handled outside the chain below, since any widget can have a tooltip. Kinds not in the
    // chain, such as line edits, keep their content.
    if (!widget.toolTip().isEmpty()) {
        widget.setToolTip(translate(widget.toolTip()));
    }
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        // Each line is looked up by itself, so a fixed sentence is found even when the next line
        // is a path. Blank lines survive the split and the join.
        QStringList lines = label->text().split(QLatin1Char('\n'));
        for (QString& line : lines) {
            line = translate(line);
        }
        label->setText(lines.join(QLatin1Char('\n')));
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        button->setText(translate(button->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        group->setTitle(translate(group->title()));
    } else if (auto* menuBar = qobject_cast<QMenuBar*>(&widget)) {
        translateMenu(menuBar->actions(), translate);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(&widget)) {
        translateTree(*tree, translate);
    } else if (auto* table = qobject_cast<QTableWidget*>(&widget)) {
        translateTable(*table, translate);
    }
}

} // namespace

void translateWindowTexts(QWidget& window, const Translation& translate) {
    window.setWindowTitle(translate(window.windowTitle()));
    translateWidget(window, translate);
    // The search is recursive but leaves out the window itself, hence the call before it. Menus
    // are windows of their own and are skipped in the loop; their texts are reached through the
    // menu bar.
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A window of its own (the help) is translated when it is made.
        if (!child->isWindow()) {
            translateWidget(*child, translate);
        }
    }
}

// In the message of tellUnreadableDisks, for example, the opening sentence is looked up apart from
// the lines that name disks.
QString TranslatingPrompter::linesOf(const QString& text) const {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = translate(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// Here and in the two methods below the caption is passed on as it is; only the text is
// translated.
void TranslatingPrompter::information(const QString& caption, const QString& text) {
    shown.information(caption, linesOf(text));
}

void TranslatingPrompter::error(QWidget* owner, const QString& caption, const QString& text) {
    shown.error(owner, caption, linesOf(text));
}

bool TranslatingPrompter::askYesNo(const QString& caption, const QString& text) {
    return shown.askYesNo(caption, linesOf(text));
}

} // namespace kelvane::ui
