// How the wizard introduces itself to the desktop: its name, the desktop entry it belongs to
// (which the task switcher and the window list take its icon and name from) and its icon,
// which every window without one of its own carries, message boxes and the help viewer too.
#pragma once

namespace kelvane::ui {

inline constexpr const char* applicationName = "Kelvane for Incredimail";
inline constexpr const char* desktopFileName = "kelvane-wizard";

// Sets the three on the running application.
void introduceApplication();

} // namespace kelvane::ui
