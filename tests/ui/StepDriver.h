// Small helpers that drive a step as a user would: keys to the focused control, clicks on
// tree items, the side picture shown.
#pragma once

#include "ui/DiskTree.h"

#include <QtTest>

namespace kelvane::test {

inline void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : window, key, modifiers);
}

inline void clickItem(ui::DiskTree* tree, const QString& text) {
    QTreeWidgetItem* item = tree->findItem(text);
    QVERIFY2(item != nullptr, qPrintable(text));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

inline void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

} // namespace kelvane::test
