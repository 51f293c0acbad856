#include "controls/IconButton.h"

#include <QPainter>

namespace kelvane::controls {

namespace {
constexpr int iconSide = 16;
constexpr int margin = 3;
constexpr int focusFrameWidth = 2;
} // namespace

IconButton::IconButton(const QIcon& icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent) {
    setIcon(icon);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

QSize IconButton::sizeHint() const {
    return QSize(iconSide + 2 * margin, iconSide + 2 * margin);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    if (isEnabled() && (hovered || isDown() || hasFocus())) {
        // The focus shows as a frame two pixels wide in the highlight colour, the mouse as a
        // thin one. Only a pressed button is filled; otherwise the frame lies over the
        // background.
        const int frameWidth = hasFocus() ? focusFrameWidth : 1;
        painter.setPen(QPen(colours.color(hasFocus() ? QPalette::Highlight : QPalette::Mid),
                            frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(isDown() ? QBrush(colours.color(QPalette::Midlight)) : QBrush());
        const qreal inset = frameWidth / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const int offset = isDown() ? 1 : 0;
    icon().paint(&painter, rect().adjusted(margin + offset, margin + offset, -margin, -margin),
                 Qt::AlignCenter, mode);
}

} // namespace kelvane::controls
