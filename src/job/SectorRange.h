// A run of sectors on one disk, given as its first sector and its limit (the first sector after
// it), and the one rule every front end applies before a raw search may run over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

struct SectorRange {
    std::uint64_t firstSector = 0;
    std::uint64_t limitSector = 0; // first sector after the range

    bool isEmpty() const { return limitSector <= firstSector; }
    std::uint64_t sectorCount() const { return isEmpty() ? 0 : limitSector - firstSector; }
    bool contains(std::uint64_t sector) const {
        return sector >= firstSector && sector < limitSector;
    }
    // The range's last sector (limit − 1), 0 for an empty disk: the end the searches' sector
    // texts show.
    std::uint64_t lastSector() const { return limitSector == 0 ? 0 : limitSector - 1; }

    friend bool operator==(const SectorRange&, const SectorRange&) = default;
};

// Why a range cannot be searched on a disk of `diskSectors` sectors, or nothing when it can.
// The searches need at least two sectors: the end the job keeps (the last sector) must lie
// beyond the first. An end past the disk would search sectors that do not exist.
std::optional<std::string> checkSectorRange(SectorRange range, std::uint64_t diskSectors);

} // namespace kelvane
