// Why a disk file cannot be read, in words a user can act on, for the front ends to say before
// a read that would otherwise only come back empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

// Nothing when the file can be opened for reading; otherwise the reason ("Permission denied").
std::optional<std::string> readProblem(const std::filesystem::path& file);
// True when the reason is a lack of permission.
bool isPermissionProblem(const std::filesystem::path& file);

} // namespace kelvane
