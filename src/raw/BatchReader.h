// Reads a run of sectors for the scans in pieces of 20, the way the scans have always read.
// Sectors that cannot be read (bad, or past the end of the disk) come back as zero bytes,
// never as what an earlier read left in the buffer.
#pragma once

#include "disk/SectorReader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane {

inline constexpr std::uint32_t scanPieceSectors = 20;

// Reads `sectorCount` sectors from `firstSector`, rounded up to whole pieces of 20, into
// `buffer`, which must hold the rounded-up count. The whole buffer is zeroed first.
void readScanSectors(SectorReader& reader, std::string_view devicePath, std::uint64_t firstSector,
                     std::uint64_t sectorCount, std::span<std::byte> buffer);

} // namespace kelvane
