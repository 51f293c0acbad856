// Qt wraps a message box's text at about 500 pixels whatever the font, so at a large font a
// path or a disk's line breaks in the middle, and a path longer than the box is cut off. A
// box is made wide enough for its longest line, up to most of its screen; a line still wider
// than that breaks after the separators of its paths (and, in a word longer than the box,
// anywhere), so the whole text is always shown.
#pragma once

#include <QString>

class QFontMetrics;
class QMessageBox;

namespace kelvane::ui {

void keepLinesWhole(QMessageBox& box);

// `text` with places to break a line wherever a word is wider than `widthPixels`: after each
// path separator, and between letters where that is not enough. The visible text is the same.
QString breakableText(const QString& text, const QFontMetrics& metrics, int widthPixels);

} // namespace kelvane::ui
