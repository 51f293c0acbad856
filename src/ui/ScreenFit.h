// Every step and dialog fits the screen's available area, whatever font size the desktop
// offers: a window laid out in dialog units grows with its font, so where it would not fit,
// its font is made smaller until it does. Text and controls shrink together and keep their
// proportions.
#pragma once

#include "ui/DialogUnits.h"

#include <QSize>

class QWidget;

namespace kelvane::ui {

// Room for a window's frame and title bar, which the window manager adds around the content.
inline constexpr int windowFrameWidth = 16;
inline constexpr int windowFrameHeight = 48;

// Sets `window`'s font to one at which `units` dialog units, plus `extraLines` lines of text
// (a menu bar), plus the window frame, fit the available area of the screen the window is on;
// the font is left as it is when it already fits. Returns the dialog units of that font.
DialogUnits fitFontToScreen(QWidget& window, QSize units, int extraLines = 0);

} // namespace kelvane::ui
