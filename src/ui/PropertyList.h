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

    void showRows(const std::vector<std::string>& rows);
    QStringList rows() const;
};

} // namespace kelvane::ui
