// What a rescue kept, written beside it: manifest.json for scripts and manifest.txt to read.
// Every mail with its file, verdict, sender, date, subject and every place it was found; every
// contact listing; what each volume's deleted entries still say; the counts per source.
// Paths are relative to the output folder, so that the folder may be moved.
#pragma once

#include "platform/OutputFolder.h"
#include "rescue/Rescue.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::cli {

// The counts per source and what each volume says, a line each (no line ends): the head of
// manifest.txt, and what the command prints.
std::vector<std::string> rescueSummaryLines(const RescueResult& result);

// Hands the manifest to `sink` a piece at a time (a mail at a time), so that a run of many
// mails never holds it whole; false as soon as the sink returns false.
using ManifestSink = std::function<bool(std::string_view)>;
bool writeRescueManifestJson(const RescueResult& result, const std::filesystem::path& out,
                             const ManifestSink& sink);
bool writeRescueManifestText(const RescueResult& result, const std::filesystem::path& out,
                             const ManifestSink& sink);

// Writes both files into `out`; the first failure, with its path, or nothing.
std::optional<OutputFailure> writeRescueManifest(const RescueResult& result,
                                                 const std::filesystem::path& out);

} // namespace kelvane::cli
