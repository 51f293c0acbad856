// Making a folder the user named, with every missing folder above it: each level from the top
// down is created when it does not exist yet. Failures are not reported here; the caller
// looks whether the folder exists afterwards and says so.
#pragma once

#include <filesystem>

namespace kelvane {

void createFolderPath(const std::filesystem::path& folder);

} // namespace kelvane
