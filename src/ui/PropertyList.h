// The properties list beside the tree: one left-aligned column with a header, one row per
// property, each row with the same small picture.
#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

namespace kelvane::ui {

class PropertyList : public QTreeWidget {
    Q_OBJECT
public:
    PropertyList(const QString& headerText, QWidget* parent);

    // The one column's header, left-aligned so that its leading blanks place it.
    void setHeaderText(const QString& text);
    void showRows(const QStringList& rows);
    QStringList rows() const;

signals:
    void focusLeft(Qt::FocusReason reason);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// True when the focus left a control by the keyboard or for another window: a step may then
// hand it on to a control of its choosing. A click elsewhere, a menu or the program itself
// chose where the focus goes, and that is kept.
bool focusIsHandedOn(Qt::FocusReason reason);

} // namespace kelvane::ui
