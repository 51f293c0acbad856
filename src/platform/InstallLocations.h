// Where our files live: the folder of the running program (helper programs and the
// interface-text library are found beside it first), the resources a build stages for
// installation, and the default per-user install folder.
#pragma once

#include <filesystem>

namespace kelvane {

// The folder that holds the running executable.
std::filesystem::path programFolder();
// The resources staged beside the program: <program folder>/../share/kelvane.
std::filesystem::path stagedResourceFolder();
// $XDG_DATA_HOME/kelvane, or ~/.local/share/kelvane.
std::filesystem::path defaultInstallFolder();

} // namespace kelvane
