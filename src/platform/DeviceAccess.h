// Why a disk file cannot be read, in words a user can act on, for the front ends to say before
// a read that would otherwise only come back empty. Device files are always opened without
// waiting: a FIFO given as a disk would otherwise block its reader for ever.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

// Nothing when the file can be opened for reading; otherwise the reason ("Permission denied").
std::optional<std::string> readProblem(const std::filesystem::path& file);
// True when the reason is a lack of permission.
bool isPermissionProblem(const std::filesystem::path& file);
// Nothing when the file can stand for a disk (a non-empty regular file or a block device) or
// cannot be looked at (readProblem tells why). Otherwise the reason after the path ("... is a
// directory", "... is empty"). The file is not opened, so a FIFO is told at once.
std::optional<std::string> imageProblem(const std::filesystem::path& file);

} // namespace kelvane
