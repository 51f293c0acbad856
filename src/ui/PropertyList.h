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
    void showRows(const std::vector<std::string>& rows);
    QStringList rows() const;
};

} // namespace kelvane::ui
