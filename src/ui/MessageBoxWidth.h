// Qt wraps a message box's text at about 500 pixels whatever the font, so at a large font a
// path or a disk's line breaks in the middle. A box is made wide enough for its longest line,
// up to three fifths of its screen.
#pragma once

class QMessageBox;

namespace kelvane::ui {

void keepLinesWhole(QMessageBox& box);

} // namespace kelvane::ui
