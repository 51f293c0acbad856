// The install folder: where reports, the report counter's files and the GeoProbe exchange go,
// and where the user may put pictures or language files of their own. `kelvane setup` chooses
// it; without a choice it is the per-user default, so a first run needs no set-up.
#pragma once

#include "job/SettingsStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

// The folder "FilePath" names, else the per-user default. Nothing is written to the settings:
// a choice stays the user's to make.
std::filesystem::path installFolderOf(SettingsStore& settings);

// Creates the folder and its parents when missing: the first use of a default folder. Nothing
// when it is a folder afterwards; else which level could not be made and why.
std::optional<std::string> prepareInstallFolder(const std::filesystem::path& folder);

} // namespace kelvane
