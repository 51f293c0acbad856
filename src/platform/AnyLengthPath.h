// Opens a path however long it is. The system refuses a path of PATH_MAX bytes or more, yet the
// outputs make trees deeper than that, one level at a time (a store's folders nested 41 deep
// under names of 120 bytes): such a path is opened through its folders' handles instead.
#pragma once

#include <filesystem>

namespace kelvane {

// As ::open(path, flags) for a path the system takes. For a longer one, its leading part (as
// much as the system takes) is resolved as any path is, and every level past it is opened
// through the folder before it without following a link: a path that long was made level by
// level by the output writer, which puts no link below the folder the user chose. A
// descriptor, or -1 with errno set (ELOOP where such a level is a link).
int openAnyLength(const std::filesystem::path& path, int flags);

// True when the system does not take `path` whole, so that openAnyLength goes level by level.
bool isPastPathLimit(const std::filesystem::path& path);

} // namespace kelvane
