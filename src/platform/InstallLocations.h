// Where our files live. An installed tree keeps the programs in <prefix>/bin, the helper
// programs and the interface-text library in <prefix>/libexec/kelvane, the pictures, language
// files and help in <prefix>/share/kelvane; the build tree has the same shape. Both folders are
// found from the running program's own folder, so a tree works under any prefix. What the
// programs write (reports, the GeoProbe exchange) goes into the per-user install folder.
#pragma once

#include <filesystem>

namespace kelvane {

// The folder that holds the running executable (links resolved).
std::filesystem::path programFolder();
// The helper programs and the interface-text library: <program folder>/../libexec/kelvane.
std::filesystem::path helperProgramFolder();
// Pictures, language files and help: <program folder>/../share/kelvane.
std::filesystem::path sharedResourceFolder();
// $XDG_DATA_HOME/kelvane, or ~/.local/share/kelvane.
std::filesystem::path defaultInstallFolder();

} // namespace kelvane
