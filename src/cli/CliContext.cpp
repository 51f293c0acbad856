#include "cli/CliContext.h"

#include "disk/DiskDiscovery.h"
#include "job/InstallFolder.h"
#include "platform/DeviceAccess.h"

#include <iostream>
#include <optional>
#include <string>

namespace kelvane::cli {

CliContext::CliContext(const CliOptions& commandOptions)
    : options(commandOptions),
      registry(commandOptions.registryFile.value_or(defaultRegistryFile()),
               // Printing a report needs the settings, but never a new or moved store.
               commandOptions.command == Command::Report ? StoreAccess::ReadOnly
                                                         : StoreAccess::ReadWrite),
      deviceMap(DeviceMap::fromImagesOrEnvironment(commandOptions.images)),
      platformKind(platformKindOf(currentOsVersion())) {
    std::error_code error;
    if (options.registryFile && std::filesystem::is_directory(*options.registryFile, error)) {
        throw CommandError("the settings store " + options.registryFile->string() +
                           " is a folder: --registry names a file");
    }
    if (registry.refusal()) {
        throw CommandError(*registry.refusal());
    }
    if (deviceMap.usesImages()) {
        for (const std::filesystem::path& image : deviceMap.disks()) {
            if (const std::optional<std::string> problem = imageProblem(image)) {
                throw CommandError(*problem);
            }
            // A missing image is named now, not later taken for "no disks". (An unreadable one
            // is still a disk: the commands name it with the reason.)
            std::error_code error;
            if (!std::filesystem::exists(image, error) && !error) {
                throw CommandError("the image " + image.string() + " does not exist");
            }
        }
    }
}

void prepareReportFolder(const std::filesystem::path& folder) {
    if (const std::optional<std::string> problem = prepareInstallFolder(folder)) {
        std::cerr << "kelvane: cannot make the report folder " << folder.string() << ": "
                  << *problem << '\n';
    }
}

std::filesystem::path installFolderOf(CliContext& context) {
    return installFolderOf(context.settings);
}

} // namespace kelvane::cli
