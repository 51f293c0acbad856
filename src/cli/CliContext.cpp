#include "cli/CliContext.h"

#include "platform/InstallLocations.h"

namespace kelvane::cli {

CliContext::CliContext(const CliOptions& commandOptions)
    : options(commandOptions),
      registry(commandOptions.registryFile.value_or(defaultRegistryFile())),
      deviceMap(DeviceMap::fromImagesOrEnvironment(commandOptions.images)) {
}

std::filesystem::path installFolderOf(CliContext& context) {
    const std::string configured = context.settings.readProductSetting(installFolderValue);
    return configured.empty() ? defaultInstallFolder() : std::filesystem::path(configured);
}

} // namespace kelvane::cli
