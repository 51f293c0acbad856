#include "platform/FolderPath.h"

namespace kelvane {

std::optional<std::string> createFolderPath(const std::filesystem::path& folder) {
    std::filesystem::path level;
    for (const std::filesystem::path& part : folder) {
        level /= part;
        // The root and empty parts (a trailing separator) add no level of their own.
        if (part.empty() || level == level.root_path()) {
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_directory(level, error) &&
            !std::filesystem::create_directory(level, error) && error) {
            return "cannot create the folder " + level.string() + ": " + error.message();
        }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return folder.string() + " is not a folder";
    }
    return std::nullopt;
}

} // namespace kelvane
