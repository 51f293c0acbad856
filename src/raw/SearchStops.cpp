#include "raw/SearchStops.h"

#include <algorithm>

namespace kelvane {

namespace {

// The last sector of the range: the batch loop's limit, so that it never starts a batch there.
std::uint64_t lastSectorOf(SectorRange range) {
    return range.limitSector == 0 ? 0 : range.limitSector - 1;
}

std::uint64_t below(std::uint64_t sector, std::uint64_t count) {
    return sector > count ? sector - count : 0;
}

} // namespace

SearchStops mailSearchStops(SectorRange range) {
    const std::uint64_t batchLimit = std::min(lastSectorOf(range), lastSearchableSector);
    return {{range.firstSector, batchLimit}, 0, below(batchLimit, 1)};
}

SearchStops contactSearchStops(SectorRange range) {
    return {{range.firstSector, lastSectorOf(range)}, 1, 0};
}

} // namespace kelvane
