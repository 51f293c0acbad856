#include "ui/PropertyList.h"

#include "ui/Artwork.h"

#include <QHeaderView>

namespace kelvane::ui {

namespace {
constexpr int listColumnWidth = 418;
} // namespace

PropertyList::PropertyList(const QString& headerText, QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderText(headerText);
    header()->setDefaultAlignment(Qt::AlignLeft);
    header()->setStretchLastSection(false);
    setColumnWidth(0, listColumnWidth);
    setRootIsDecorated(false);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void PropertyList::setHeaderText(const QString& text) {
    setHeaderLabels({text});
    headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
}

void PropertyList::showRows(const std::vector<std::string>& rows) {
    clear();
    for (const std::string& row : rows) {
        auto* item = new QTreeWidgetItem(this, {QString::fromStdString(row)});
        item->setIcon(0, artwork::rowIcon());
    }
}

QStringList PropertyList::rows() const {
    QStringList texts;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        texts << topLevelItem(i)->text(0);
    }
    return texts;
}

} // namespace kelvane::ui
