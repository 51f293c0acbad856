// `kelvane-wizard --self-check`: what a start found, for packagers and support. The first step
// has been built as a start builds it; this says where each of the program's files came from
// and whether the step shows them, then the program ends without a window.
#pragma once

#include "ui/FirstStep.h"
#include "ui/WizardContext.h"

#include <filesystem>
#include <string>

namespace kelvane::ui {

// Prints one line per file or folder on stdout; 0 when everything was found, 1 otherwise.
int reportStart(WizardContext& context, const FirstStep& firstStep, const std::string& textLibrary,
                const std::filesystem::path& registryFile);

} // namespace kelvane::ui
