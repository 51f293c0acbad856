// Where the raw searches stop short of the range they are given, on purpose: the batch loop
// ends before the range's last sector, the mail carver's windows stop before that, and the
// contact search's later batches end one sector earlier still. What the searches find depends
// on each of these stops, so they are all derived here, from the one range.
#pragma once

#include "job/SectorRange.h"

#include <cstdint>

namespace kelvane {

struct SearchStops {
    SectorRange batches; // the sectors the batch loop walks
    // Batches after the first end this many sectors before the batches' limit.
    std::uint64_t laterBatchShortfall = 0;
    // The mail carver's bound: its forward pass moves its window start while below bound − 1,
    // and the progress it shows counts to the bound.
    std::uint64_t carverBoundSector = 0;
};

// Sector numbers from here on cannot be turned into byte offsets: a mail search stops here.
inline constexpr std::uint64_t lastSearchableSector = std::uint64_t{1} << 54;

SearchStops mailSearchStops(SectorRange range);
SearchStops contactSearchStops(SectorRange range);

} // namespace kelvane
