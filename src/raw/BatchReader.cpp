/*
 * Fills a zeroed buffer with sectors in fixed pieces, stopping early where the next whole piece
 * would not fit.
 */
#include "raw/BatchReader.h"

#include <algorithm>

namespace kelvane {

void readScanSectors(SectorReader& reader, std::string_view devicePath, std::uint64_t firstSector,
                     std::uint64_t sectorCount, std::span<std::byte> buffer) {
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    const std::size_t pieceBytes = std::size_t{scanPieceSectors} * sectorSize;
    for (std::uint64_t k = 0; k < sectorCount; k += scanPieceSectors) {
        const std::size_t offset = static_cast<std::size_t>(k) * sectorSize;
        // The offset is compared first because the subtraction is unsigned and would wrap if the
        // offset lay past the end.
        if (offset > buffer.size() || buffer.size() - offset < pieceBytes) {
            break; // the caller's buffer ends here
        }
        reader.read(devicePath, firstSector + k, scanPieceSectors, buffer.data() + offset);
    }
}

} // namespace kelvane
