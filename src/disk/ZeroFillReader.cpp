#include "disk/ZeroFillReader.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

bool ZeroFillReader::read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                          std::vector<std::uint64_t>* unreadable) {
    std::uint64_t onDisk = count;
    if (diskSectors) {
        onDisk = firstSector >= *diskSectors ? 0 : std::min(count, *diskSectors - firstSector);
    }
    bool allRead = onDisk == count;
    for (std::uint64_t done = 0; done < onDisk;) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(onDisk - done, chunkSectors));
        allRead =
            readPiece(firstSector + done, piece, buffer + done * sectorSize, unreadable) && allRead;
        done += piece;
    }
    // Past the disk's end: zeros, and named like any sector that failed.
    std::memset(buffer + onDisk * sectorSize, 0, (count - onDisk) * sectorSize);
    if (unreadable != nullptr) {
        for (std::uint64_t i = onDisk; i < count; ++i) {
            unreadable->push_back(firstSector + i);
        }
    }
    return allRead;
}

bool ZeroFillReader::readPiece(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                               std::vector<std::uint64_t>* unreadable) {
    // The common case costs one request and no clearing; only a piece with a failed sector is
    // cleared and read again, so that what failed stays zero.
    if (reader.read(devicePath, firstSector, count, buffer)) {
        return true;
    }
    std::memset(buffer, 0, std::size_t{count} * sectorSize);
    if (unreadable == nullptr) {
        // The reader tries a failed piece sector by sector itself and leaves a sector it
        // cannot read as it was. Only a caller that wants the failed sectors named needs them
        // asked one at a time here.
        return reader.read(devicePath, firstSector, count, buffer);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.read(devicePath, firstSector + i, 1, buffer + std::size_t{i} * sectorSize) &&
            unreadable != nullptr) {
            unreadable->push_back(firstSector + i);
        }
    }
    return false;
}

} // namespace kelvane
