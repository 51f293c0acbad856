#include "ui/DialogUnits.h"

#include <QFontMetricsF>
#include <cmath>

namespace kelvane::ui {

namespace {

// The average character width is that of the letters, as the dialog units of the desktop
// that the steps were laid out on measure it; a font's own average often counts its wide
// symbols too.
constexpr const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr double letterCount = 52.0;

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    horizontal = metrics.horizontalAdvance(QString::fromLatin1(letters)) / letterCount / 4.0;
    vertical = metrics.height() / 8.0;
}

int DialogUnits::across(int units) const {
    return static_cast<int>(std::lround(units * horizontal));
}

int DialogUnits::down(int units) const {
    return static_cast<int>(std::lround(units * vertical));
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    const int left = across(x);
    const int top = down(y);
    return QRect(left, top, across(x + width) - left, down(y + height) - top);
}

} // namespace kelvane::ui
