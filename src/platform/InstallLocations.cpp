/*
 * Derives the program's folders from the link to its own executable and the per-user folder from
 * the environment, computing paths without creating anything.
 */
#include "platform/InstallLocations.h"

#include <cstdlib>

namespace kelvane {

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the working directory stands in, and the path is empty if that
    // fails too.
    return error ? std::filesystem::current_path(error) : self.parent_path();
}

std::filesystem::path helperProgramFolder() {
    return (programFolder() / KELVANE_HELPERS_FROM_PROGRAMS).lexically_normal();
}

std::filesystem::path sharedResourceFolder() {
    return (programFolder() / KELVANE_RESOURCES_FROM_PROGRAMS).lexically_normal();
}

std::filesystem::path defaultInstallFolder() {
    // A relative or empty value is passed over for HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "kelvane";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "kelvane";
    }
    return std::filesystem::current_path() / "kelvane";
}

} // namespace kelvane
