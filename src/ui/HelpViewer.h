// The help viewer of last resort: a window of ours that shows the HTML help document, titled
// so that the help command finds it open and does not open a second one.
#pragma once

#include <QString>

namespace kelvane::ui {

void openHelpViewer(const QString& documentPath, const QString& title);

} // namespace kelvane::ui
