// The tree of the first two steps: "My Computer" with its disks, or with the chosen disk and
// its partitions. A left click on an item and the Up and Down keys (for the item they are
// about to select) ask the step to handle that item; selections made by the program do not.
#pragma once

#include <QTreeWidget>

namespace kelvane::ui {

inline constexpr const char* computerItemText = "My Computer";

class DiskTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DiskTree(QWidget* parent);

    QTreeWidgetItem* root() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }
    // Removes every item and adds the root.
    QTreeWidgetItem* resetWithRoot();
    QTreeWidgetItem* addChild(QTreeWidgetItem* parent, const QString& text);
    // The item with this text, or nothing.
    QTreeWidgetItem* findItem(const QString& text) const;

signals:
    void itemChosen(QTreeWidgetItem* item, bool byClick);
    void focusLeft(Qt::FocusReason reason);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The whole decimal number after the first four characters of a tree text ("Disk12" -> 12);
// 0 when there is none.
int diskNumberOfText(const QString& text);

} // namespace kelvane::ui
