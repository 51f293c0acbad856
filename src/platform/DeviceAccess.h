// Why a disk file cannot be read, in words a user can act on, for the front ends to say before
// a read that would otherwise only come back empty. Device files are always opened without
// waiting: a FIFO given as a disk would otherwise block its reader for ever.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Nothing when the file can be opened for reading; otherwise the reason ("Permission denied").
std::optional<std::string> readProblem(const std::filesystem::path& file);
// True when the reason is a lack of permission.
bool isPermissionProblem(const std::filesystem::path& file);

// What a user can do about a disk without read permission.
inline constexpr std::string_view permissionHint =
    "reading a disk needs read permission: run as root or as a member of the disk group";
// Why a disk file cannot be read, in the words the front ends show ("no read permission", "it
// does not exist", or the system's reason); nothing when it can be read.
std::optional<std::string> diskReadProblem(const std::filesystem::path& file);
// Those words for the error number of opening a disk file.
std::string diskReadProblemText(int errorNumber);
// Nothing when the file can stand for a disk (a non-empty regular file or a block device) or
// cannot be looked at (readProblem tells why). Otherwise the reason after the path ("... is a
// directory", "... is empty"). The file is not opened, so a FIFO is told at once.
std::optional<std::string> imageProblem(const std::filesystem::path& file);

} // namespace kelvane
