// One raw search as the command line runs it: the job filled from the request, a progress bar
// on stderr, and Ctrl-C asking the search to stop at its next checkpoint.
#pragma once

#include "cli/CliContext.h"
#include "disk/SectorReader.h"
#include "job/RecoveryJob.h"
#include "raw/SearchObserver.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvane::cli {

struct RawSearchRequest {
    int disk = 0;
    std::string partitionLabel = "Complete Disk";
    SectorRange range;
    std::filesystem::path saveFolder;
    bool contacts = false;
    // Outputs replace files of their names; when false, a name taken meanwhile ends the run.
    bool replaceExisting = true;
};

// Fills the job for the request; the report goes to the install folder of the settings. The
// folders are kept as absolute paths (links are not resolved), so the report names them in a
// way that still holds from anywhere.
void prepareRawJob(RecoveryJob& job, CliContext& context, const RawSearchRequest& request);

// Runs the job's search to its end or to a Ctrl-C; what it wrote and whether it was stopped.
SearchResult runRawSearch(RecoveryJob& job, SectorReader& reader);

// The one-line message for a run that an output failure ended: the file, the reason and the
// files written before it.
std::string outputFailureMessage(const OutputFailure& failure, int filesWritten);

} // namespace kelvane::cli
