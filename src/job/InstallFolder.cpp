#include "job/InstallFolder.h"

#include "platform/InstallLocations.h"

namespace kelvane {

std::filesystem::path installFolderOf(SettingsStore& settings) {
    const std::string chosen = settings.readProductSetting(installFolderValue);
    return chosen.empty() ? defaultInstallFolder() : std::filesystem::path(chosen);
}

bool prepareInstallFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

} // namespace kelvane
