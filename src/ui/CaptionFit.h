// Captions are shown whole: a control whose caption (in the language and font in use) does
// not fit the place it was given grows until it does. Controls are never narrowed here.
#pragma once

#include <QStringList>
#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace kelvane::ui {

// Which edge stays where it is while a control grows.
enum class KeepEdge { Left, Right };

// The width the control needs to show its caption whole: labels, check and radio buttons, our
// drawn buttons and Qt's push buttons. Its present width for any other control.
int captionFittingWidth(const QWidget& control);

// Widens the control until its caption fits.
void growToCaption(QWidget& control, KeepEdge keep = KeepEdge::Left);
// Widens a button that shows each of `captions` in turn, for the widest of them; its caption
// is left as it was.
void growToCaptions(QWidget& control, const QStringList& captions, KeepEdge keep);

// Rows of a caption and the field it names: the captions grow to the widest of them, every
// field starts `gap` pixels after that, keeping its right edge, and each caption is centred on
// its field's height.
void placeFieldsAfterCaptions(const std::vector<std::pair<QLabel*, QWidget*>>& rows, int gap);

} // namespace kelvane::ui
