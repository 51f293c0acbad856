// What a rescue kept, written beside it: manifest.json for scripts and manifest.txt to read.
// Every mail with its file, verdict, sender, date, subject and every place it was found; every
// contact listing; what each volume's deleted entries still say; the counts per source.
// Paths are relative to the output folder, so that the folder may be moved.
#pragma once

#include "platform/OutputFolder.h"
#include "rescue/Rescue.h"

#include <string>
#include <vector>

namespace kelvane::cli {

// The counts per source and what each volume says, a line each (no line ends): the head of
// manifest.txt, and what the command prints.
std::vector<std::string> rescueSummaryLines(const RescueResult& result);

std::string rescueManifestJson(const RescueResult& result, const std::filesystem::path& out);
std::string rescueManifestText(const RescueResult& result, const std::filesystem::path& out);

// Writes both files into `out`; the first failure, with its path, or nothing.
std::optional<OutputFailure> writeRescueManifest(const RescueResult& result,
                                                 const std::filesystem::path& out);

} // namespace kelvane::cli
