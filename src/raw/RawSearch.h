// The two raw searches over a sector range of one disk. Each runs to the end of the range or
// until the run control says stop, and leaves its counters in the job for the report.
#pragma once

#include "disk/SectorReader.h"
#include "job/RecoveryJob.h"
#include "job/RunControl.h"
#include "raw/SearchView.h"

#include <string>

namespace kelvane {

struct RawSearchContext {
    RecoveryJob& job; // disk, range [startSector, endSector), savePath; counters
    SectorReader& reader;
    SearchView& view;
    RunControl& control;
};

// Finds message index files and writes every mail they describe as "eml<n>.eml" in savePath.
void searchMailIndex(RawSearchContext& context);

// Finds address books and writes each one's contacts as "KVAddBook<n>.txt" in savePath.
void searchAddressBooks(RawSearchContext& context);

} // namespace kelvane
