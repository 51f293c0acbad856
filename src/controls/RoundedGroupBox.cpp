/*
 * Paints the whole group box itself with QPainter, using the widget's palette and font. paintEvent
 * draws the framed face first and then the caption's tab over it. fittingWidth adds up the same
 * padding and indents, so the two must change together.
 */
#include "controls/RoundedGroupBox.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvane::controls {

namespace {
constexpr qreal cornerRadius = 6.0;
constexpr int titleIndent = 8;
constexpr int titlePadding = 4;
} // namespace

RoundedGroupBox::RoundedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
}

int RoundedGroupBox::fittingWidth() const {
    if (title().trimmed().isEmpty()) {
        return 0;
    }
    return fontMetrics().horizontalAdvance(title()) + 2 * titlePadding + 2 * titleIndent;
}

void RoundedGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QFontMetrics metrics(font());
    const int titleHeight = metrics.height();
    // The half pixels centre the one-pixel pen on its pixels, which keeps the side and bottom
    // lines sharp. The top edge lies half a title height down, so the tab straddles it.
    const QRectF frame = QRectF(rect()).adjusted(0.5, titleHeight / 2.0 + 0.5, -0.5, -0.5);

    painter.setPen(QPen(colours.color(QPalette::Dark), 1.0));
    painter.setBrush(colours.color(QPalette::Base).darker(103));
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);

    const QString caption = title();
    if (caption.trimmed().isEmpty()) {
        return;
    }
    const int titleWidth = metrics.horizontalAdvance(caption) + 2 * titlePadding;
    // A long caption's tab is held to the box's width less both indents.
    const QRectF tab(titleIndent, 0.5, std::min(titleWidth, width() - 2 * titleIndent),
                     titleHeight);
    painter.setBrush(colours.color(QPalette::Highlight));
    painter.drawRoundedRect(tab, cornerRadius / 2, cornerRadius / 2);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(tab, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

} // namespace kelvane::controls
