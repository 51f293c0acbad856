/*
 * Draws a push button entirely by itself: face, frame, icon and caption, in colours taken from the
 * palette. The enter and leave events keep a flag and ask for a repaint, and painting picks the
 * face colour from that flag and the button's state. The width calculation repeats the measures
 * used in painting, so a change to one has to be made in the other.
 */
#include "controls/HoverButton.h"

#include "controls/IconSide.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kelvane::controls {

namespace {
constexpr int gap = 4;
constexpr qreal cornerRadius = 3.0;
constexpr int focusFrameWidth = 2;
} // namespace

HoverButton::HoverButton(const QString& text, const QIcon& icon, QWidget* parent)
    : QPushButton(icon, text, parent) {
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

int HoverButton::fittingWidth() const {
    constexpr int margin = 6;
    const QFontMetrics metrics(font());
    // The '&' marks the shortcut letter and is not drawn, so it must not count towards the width.
    const int textWidth = metrics.horizontalAdvance(QString(text()).remove(QLatin1Char('&')));
    // With an icon of 16 and a text of 50 pixels this gives 16 + 4 + 50 + 12 = 82.
    return (icon().isNull() ? 0 : iconSideFor(metrics) + gap) + textWidth + 2 * margin;
}

void HoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    QColor face = colours.color(QPalette::Button);
    // The order decides: a disabled button shows neither press nor hover, and a press wins over
    // the hover.
    if (!isEnabled()) {
        face = colours.color(QPalette::Disabled, QPalette::Button);
    } else if (isDown()) {
        face = colours.color(QPalette::Highlight).lighter(150);
    } else if (hovered) {
        face = colours.color(QPalette::Highlight).lighter(180);
    }
    // Moved in by half a pixel, so that the one-pixel outline falls on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(face);
    if (hasFocus()) {
        // The focus shows as a frame two pixels wide in the highlight colour.
        painter.setPen(QPen(colours.color(QPalette::Highlight), focusFrameWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    } else {
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
    }

    const QString caption = text();
    const QFontMetrics metrics(font());
    const int iconSide = iconSideFor(metrics);
    const int textWidth = metrics.horizontalAdvance(QString(caption).remove(QLatin1Char('&')));
    const int contentWidth = (icon().isNull() ? 0 : iconSide + gap) + textWidth;
    // Icon and caption are centred as one block: 70 pixels of content in a width of 100 start at
    // 15.
    int x = (width() - contentWidth) / 2;
    if (!icon().isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        icon().paint(&painter, QRect(x, (height() - iconSide) / 2, iconSide, iconSide),
                     Qt::AlignCenter, mode);
        x += iconSide + gap;
    }
    painter.setPen(
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::TextShowMnemonic,
                     caption);
}

} // namespace kelvane::controls
