#include "cli/CliContext.h"

namespace kelvane::cli {

CliContext::CliContext(const CliOptions& commandOptions)
    : options(commandOptions),
      registry(commandOptions.registryFile.value_or(defaultRegistryFile())),
      deviceMap(DeviceMap::fromImagesOrEnvironment(commandOptions.images)) {
}

} // namespace kelvane::cli
