// The help viewer of last resort: a window of ours that shows the HTML help document, titled
// so that the help command finds it open and does not open a second one. It belongs to the
// step in front (so that step's modality leaves it usable), and is placed in the middle of the
// screen's free area, no larger than that area.
#pragma once

#include <QString>

class QWidget;

namespace kelvane::ui {

QWidget* openHelpViewer(const QString& documentPath, const QString& title);

} // namespace kelvane::ui
