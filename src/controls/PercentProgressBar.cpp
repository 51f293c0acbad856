/*
 * Paints a progress bar whose label stays readable where the filled part runs beneath it. The
 * percentage is worked out in one place and feeds both the label and the fill.
 */
#include "controls/PercentProgressBar.h"

#include <QPainter>

namespace kelvane::controls {

PercentProgressBar::PercentProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
}

int PercentProgressBar::percent() const {
    // In 64 bits, since the span can exceed an int and so can done * 100, from about 21.5 million
    // on.
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0) {
        return 0;
    }
    const qint64 done = qBound<qint64>(0, qint64(value()) - minimum(), span);
    return static_cast<int>(done * 100 / span);
}

QString PercentProgressBar::text() const {
    return QString::asprintf("%d%%", percent());
}

void PercentProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.setPen(colours.color(QPalette::Dark));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawRect(frame);

    const QRect inner = frame.adjusted(2, 2, -1, -1);
    // An inner width of 200 at 37 percent is filled for 74 pixels.
    const QRect filled(inner.left(), inner.top(), inner.width() * percent() / 100, inner.height());
    painter.fillRect(filled, colours.color(QPalette::Highlight));

    const QString label = text();
    // The label is drawn twice at the same place, clipped first to the filled part and then to the
    // rest, so its colour changes exactly at the edge.
    painter.setClipRect(filled);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawText(inner, Qt::AlignCenter, label);
    painter.setClipRect(inner.adjusted(filled.width(), 0, 0, 0));
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(inner, Qt::AlignCenter, label);
}

} // namespace kelvane::controls
