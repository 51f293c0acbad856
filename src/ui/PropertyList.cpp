#include "ui/PropertyList.h"

#include "controls/IconSide.h"
#include "ui/Artwork.h"
#include "ui/DialogUnits.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <algorithm>

namespace kelvane::ui {

namespace {
// The one column is 418 pixels wide at the 8-point font the steps were laid out with, where a
// dialog unit is 1.5 pixels across; it scales with the font like the rest of the step.
constexpr int listColumnUnits = 279;
constexpr int headerMargin = 12;
} // namespace

PropertyList::PropertyList(const QString& headerText, QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderText(headerText);
    header()->setDefaultAlignment(Qt::AlignLeft);
    header()->setStretchLastSection(false);
    setRootIsDecorated(false);
    const int side = controls::iconSideFor(fontMetrics());
    setIconSize(QSize(side, side));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void PropertyList::setHeaderText(const QString& text) {
    setHeaderLabels({text});
    headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    // The header's leading blanks place its text; the column is wide enough to show it whole.
    const int headerWidth = header()->fontMetrics().horizontalAdvance(text) + headerMargin;
    setColumnWidth(0, std::max(DialogUnits(font()).across(listColumnUnits), headerWidth));
}

void PropertyList::showRows(const QStringList& rows) {
    clear();
    for (const QString& row : rows) {
        auto* item = new QTreeWidgetItem(this, {row});
        item->setIcon(0, artwork::rowIcon());
    }
}

void PropertyList::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    emit focusLeft(event->reason());
}

bool focusIsHandedOn(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ActiveWindowFocusReason;
}

QStringList PropertyList::rows() const {
    QStringList texts;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        texts << topLevelItem(i)->text(0);
    }
    return texts;
}

} // namespace kelvane::ui
