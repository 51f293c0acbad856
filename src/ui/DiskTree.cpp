/*
 * Shows the computer and its disks as a tree and tells the step which item the user is choosing.
 * The mouse and key handlers emit itemChosen before the base class handles the event, so the step
 * acts first; selections made through setCurrentItem emit nothing here. Loss of focus is passed on
 * after the base class has dealt with it.
 */
#include "ui/DiskTree.h"

#include "controls/IconSide.h"
#include "ui/Artwork.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kelvane::ui {

namespace {
constexpr int diskPrefixLength = 4; // "Disk"
} // namespace

int diskNumberOfText(const QString& text) {
    bool isNumber = false;
    // A missing, negative or overflowing number gives 0, so "Disk" and "Disk-1" read the same as
    // "Disk0".
    const int number = text.mid(diskPrefixLength).toInt(&isNumber);
    return isNumber && number >= 0 ? number : 0;
}

DiskTree::DiskTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    const int side = controls::iconSideFor(fontMetrics());
    setIconSize(QSize(side, side));
}

QTreeWidgetItem* DiskTree::resetWithRoot() {
    clear();
    auto* item = new QTreeWidgetItem(this, {QString::fromUtf8(computerItemText)});
    item->setIcon(0, artwork::computerIcon());
    return item;
}

QTreeWidgetItem* DiskTree::addChild(QTreeWidgetItem* parent, const QString& text) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setIcon(0, artwork::diskIcon());
    return item;
}

QTreeWidgetItem* DiskTree::findItem(const QString& text) const {
    const QList<QTreeWidgetItem*> found = findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

void DiskTree::mousePressEvent(QMouseEvent* event) {
    QTreeWidgetItem* item =
        event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    if (item != nullptr) {
        // Made current before the signal, so that a receiver already finds the clicked item
        // selected.
        setCurrentItem(item);
        emit itemChosen(item, true);
    }
    QTreeWidget::mousePressEvent(event);
}

void DiskTree::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* current = currentItem();
    QTreeWidgetItem* target = nullptr;
    if (current != nullptr && event->key() == Qt::Key_Up) {
        target = itemAbove(current);
    } else if (current != nullptr && event->key() == Qt::Key_Down) {
        target = itemBelow(current);
    }
    // The target goes with the signal because the current item is still the old one until the base
    // class moves it. At the top or bottom visible item there is no target and nothing is emitted.
    if (target != nullptr) {
        emit itemChosen(target, false);
    }
    QTreeWidget::keyPressEvent(event);
}

void DiskTree::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    emit focusLeft(event->reason());
}

} // namespace kelvane::ui
