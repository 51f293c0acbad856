/*
 * Picks the install folder, the stored setting when it is not empty and the default otherwise, and
 * creates it on request through createFolderPath.
 */
#include "job/InstallFolder.h"

#include "platform/FolderPath.h"
#include "platform/InstallLocations.h"

namespace kelvane {

std::filesystem::path installFolderOf(SettingsStore& settings) {
    const std::string chosen = settings.readProductSetting(installFolderValue);
    return chosen.empty() ? defaultInstallFolder() : std::filesystem::path(chosen);
}

std::optional<std::string> prepareInstallFolder(const std::filesystem::path& folder) {
    return createFolderPath(folder);
}

} // namespace kelvane
