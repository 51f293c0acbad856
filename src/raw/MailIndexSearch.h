// The parts of the mail search that tests reach on their own (searchMailIndex itself is
// declared with the other raw searches in RawSearch.h).
#pragma once

#include "raw/ZeroFillReader.h"

#include <cstdint>

namespace kelvane {

// Reads the sector again from the disk and tells whether the record marker lies wholly inside
// it at `offset` (0 to 508).
bool checkRecordMarker(ZeroFillReader& reader, std::uint64_t sector, std::uint32_t offset);

// Sector numbers past this one cannot be turned into byte offsets; a range is cut here.
inline constexpr std::uint64_t lastSearchableSector = std::uint64_t{1} << 54;

} // namespace kelvane
