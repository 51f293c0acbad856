#include "raw/ZeroFillReader.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

bool ZeroFillReader::read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                          std::vector<std::uint64_t>* unreadable) {
    bool allRead = true;
    for (std::uint64_t done = 0; done < count;) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, chunkSectors));
        allRead =
            readPiece(firstSector + done, piece, buffer + done * sectorSize, unreadable) && allRead;
        done += piece;
    }
    return allRead;
}

bool ZeroFillReader::readPiece(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                               std::vector<std::uint64_t>* unreadable) {
    // The common case costs one request and no clearing; only a piece with a failed sector is
    // cleared and read again sector by sector, so that what failed stays zero.
    if (reader.read(devicePath, firstSector, count, buffer)) {
        return true;
    }
    std::memset(buffer, 0, std::size_t{count} * sectorSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.read(devicePath, firstSector + i, 1, buffer + std::size_t{i} * sectorSize) &&
            unreadable != nullptr) {
            unreadable->push_back(firstSector + i);
        }
    }
    return false;
}

} // namespace kelvane
