#include "ui/ScreenFit.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kelvane::ui {

namespace {

// A menu bar's line is its text with a little room above and below.
constexpr double menuLinePadding = 8.0;
// Each try takes this much off the font; a font is never made smaller than the floor.
constexpr double shrinkStep = 0.95;
constexpr double smallestPointSize = 5.0;
constexpr int smallestPixelSize = 7;
constexpr int maximumTries = 40;

QSize neededPixels(const QFont& font, QSize units, int extraLines) {
    const DialogUnits dialogUnits(font);
    const double lineHeight = QFontMetricsF(font).height() + menuLinePadding;
    const QSize content = dialogUnits.size(units.width(), units.height());
    return {content.width() + windowFrameWidth,
            content.height() + static_cast<int>(extraLines * lineHeight) + windowFrameHeight};
}

bool fits(QSize needed, QSize available) {
    return needed.width() <= available.width() && needed.height() <= available.height();
}

// One step smaller; false when the font is as small as it may be.
bool shrink(QFont& font) {
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() <= smallestPointSize) {
            return false;
        }
        font.setPointSizeF(std::max(smallestPointSize, font.pointSizeF() * shrinkStep));
        return true;
    }
    if (font.pixelSize() <= smallestPixelSize) {
        return false;
    }
    font.setPixelSize(std::max(smallestPixelSize, static_cast<int>(font.pixelSize() * shrinkStep)));
    return true;
}

} // namespace

DialogUnits fitFontToScreen(QWidget& window, QSize units, int extraLines) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    QFont font = window.font();
    if (screen == nullptr) {
        return DialogUnits(font);
    }
    const QSize available = screen->availableGeometry().size();
    bool changed = false;
    for (int tries = 0;
         tries < maximumTries && !fits(neededPixels(font, units, extraLines), available); ++tries) {
        if (!shrink(font)) {
            break;
        }
        changed = true;
    }
    if (changed) {
        window.setFont(font);
    }
    return DialogUnits(font);
}

} // namespace kelvane::ui
