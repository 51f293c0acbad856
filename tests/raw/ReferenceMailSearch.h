// The mail search written the straightforward way, window by window, exactly as the rules
// read: every record's carving pass reads its windows from the disk again. The engine's search
// must write the same files; the tests compare the two on generated images.
#pragma once

#include "disk/SectorReader.h"
#include "job/RecoveryJob.h"
#include "raw/SearchView.h"

namespace kelvane::test {

// Returns the first sector at which a carving pass met a message header, 0 for none.
std::uint64_t referenceMailSearch(RecoveryJob& job, SectorReader& reader, SearchView& view);

} // namespace kelvane::test
