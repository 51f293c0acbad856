// Whether a top-level window of another program (the desktop's browser showing the help, say)
// carries a title. Answered from the window manager's list of windows on X11; elsewhere, where
// no such list is open to programs, the answer is no.
#pragma once

#include <QString>

namespace kelvane::ui {

// True when a window of the desktop has a title that begins with `titleStart` (a browser adds
// its own name after the document's title).
bool desktopHasWindowTitled(const QString& titleStart);

} // namespace kelvane::ui
