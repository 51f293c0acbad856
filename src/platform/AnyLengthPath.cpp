/*
 * Opens files whose path is longer than the system takes in one call. openAnyLength() tries the
 * path whole first and walks it only when it is too long: a leading part in one open, the
 * remaining folders one by one, then the file. A failure returns -1 with the reason in errno, as
 * open() does.
 */
#include "platform/AnyLengthPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelvane {

namespace {

// The path's levels, without the empty and "." ones that repeated or trailing separators make.
std::vector<std::string_view> levelsOf(std::string_view path) {
    // The views point into the caller's text, which has to outlive them. "/a//./b/" gives "a" and
    // "b"; ".." stays a level.
    std::vector<std::string_view> levels;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view level = path.substr(0, slash);
        if (!level.empty() && level != ".") {
            levels.push_back(level);
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return levels;
}

int failedWith(int error) {
    errno = error;
    return -1;
}

// The folder `level` in `folder`, which it closes; never through a link.
int innerFolder(int folder, const std::string& level) {
    const int inner =
        ::openat(folder, level.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before fstatat and close can change it.
    int error = errno;
    if (inner < 0) {
        struct stat status {};
        // A link refused here may be reported as not a folder; this look turns that into ELOOP.
        if (::fstatat(folder, level.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            error = ELOOP;
        }
    }
    ::close(folder);
    return inner >= 0 ? inner : failedWith(error);
}

} // namespace

bool isPastPathLimit(const std::filesystem::path& path) {
    // PATH_MAX counts the terminating NUL, so a text of exactly that length is already too long.
    return path.native().size() >= PATH_MAX;
}

int openAnyLength(const std::filesystem::path& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags);
    // One overlong name in a short path gives the same error, and walking would not help it.
    if (descriptor >= 0 || errno != ENAMETOOLONG || !isPastPathLimit(path)) {
        return descriptor;
    }
    const std::string& text = path.native();
    const std::vector<std::string_view> levels = levelsOf(text);
    if (levels.empty()) {
        return failedWith(ENAMETOOLONG);
    }
    // The leading part: whole levels, as many as the system takes, short of the last.
    std::string lead = text.front() == '/' ? "/" : "./";
    std::size_t next = 0;
    // The last level is held back for the final openat, and the length leaves room for the slash
    // and the NUL.
    while (next + 1 < levels.size() && lead.size() + levels[next].size() + 1 < PATH_MAX) {
        lead.append(levels[next]).push_back('/');
        ++next;
    }
    int folder = ::open(lead.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // innerFolder closes the folder it is given, so only the newest stays open, and none after a
    // failure.
    for (; folder >= 0 && next + 1 < levels.size(); ++next) {
        folder = innerFolder(folder, std::string(levels[next]));
    }
    if (folder < 0) {
        return -1;
    }
    const int file = ::openat(folder, std::string(levels.back()).c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    ::close(folder);
    return file >= 0 ? file : failedWith(error);
}

} // namespace kelvane
