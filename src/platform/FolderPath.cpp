#include "platform/FolderPath.h"

namespace kelvane {

void createFolderPath(const std::filesystem::path& folder) {
    std::filesystem::path level;
    std::error_code ignored;
    for (const std::filesystem::path& part : folder) {
        level /= part;
        // The root and empty parts (a trailing separator) add no level of their own.
        if (part.empty() || level == level.root_path()) {
            continue;
        }
        if (!std::filesystem::exists(level, ignored)) {
            std::filesystem::create_directory(level, ignored);
        }
    }
}

} // namespace kelvane
