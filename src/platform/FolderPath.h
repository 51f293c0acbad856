// Making a folder the user named, with every missing folder above it: each level from the top
// down is created when it does not exist yet.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

// Nothing when the folder exists afterwards; else which level could not be made and why.
std::optional<std::string> createFolderPath(const std::filesystem::path& folder);

} // namespace kelvane
