#include "ui/MessageBoxWidth.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace kelvane::ui {

void keepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) {
        return;
    }
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QScreen* screen = box.screen();
    const int limit = screen != nullptr ? screen->availableGeometry().width() * 3 / 5 : widest;
    // A letter's width more: the label lays its text out a little narrower than it is.
    label->setMinimumWidth(std::min(widest + metrics.averageCharWidth(), limit));
}

} // namespace kelvane::ui
