#include "disk/ZeroFillReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvane {

namespace {

// The sectors of a read that lie on the disk; all of them when its size is not known.
std::uint64_t sectorsOnDisk(std::optional<std::uint64_t> diskSectors, std::uint64_t firstSector,
                            std::uint64_t count) {
    if (!diskSectors) {
        return count;
    }
    return firstSector >= *diskSectors ? 0 : std::min(count, *diskSectors - firstSector);
}

// Past the disk's end: zeros, and named like any sector that failed.
void zeroPastDisk(std::uint64_t firstSector, std::uint64_t onDisk, std::uint64_t count,
                  std::byte* buffer, std::vector<std::uint64_t>* unreadable) {
    std::memset(buffer + onDisk * sectorSize, 0, (count - onDisk) * sectorSize);
    if (unreadable != nullptr) {
        for (std::uint64_t i = onDisk; i < count; ++i) {
            unreadable->push_back(firstSector + i);
        }
    }
}

// Runs larger than this are asked in several requests.
constexpr std::uint64_t largestRunSectors = std::uint64_t{1} << 16;

} // namespace

bool ZeroFillReader::read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                          std::vector<std::uint64_t>* unreadable) {
    const std::lock_guard lock(turn);
    const std::uint64_t onDisk = sectorsOnDisk(diskSectors, firstSector, count);
    const bool allRead = readPieces(firstSector, onDisk, buffer, unreadable) && onDisk == count;
    zeroPastDisk(firstSector, onDisk, count, buffer, unreadable);
    return allRead;
}

bool ZeroFillReader::readRun(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                             std::vector<std::uint64_t>* unreadable) {
    const std::lock_guard lock(turn);
    const std::uint64_t onDisk = sectorsOnDisk(diskSectors, firstSector, count);
    bool allRead = onDisk == count;
    for (std::uint64_t done = 0; done < onDisk;) {
        const std::uint64_t part = std::min(onDisk - done, largestRunSectors);
        std::byte* target = buffer + done * sectorSize;
        if (!reader.readRun(devicePath, firstSector + done, static_cast<std::uint32_t>(part),
                            target)) {
            allRead = readHalves(firstSector + done, part, target, unreadable, true) && allRead;
        }
        done += part;
    }
    zeroPastDisk(firstSector, onDisk, count, buffer, unreadable);
    return allRead;
}

bool ZeroFillReader::readHalves(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                                std::vector<std::uint64_t>* unreadable, bool wasAsked) {
    if (count == 1) {
        // A sector only inferred to fail is asked once on its own before it is called bad.
        if (!wasAsked && reader.readRun(devicePath, firstSector, 1, buffer)) {
            return true;
        }
        std::memset(buffer, 0, sectorSize);
        if (unreadable != nullptr) {
            unreadable->push_back(firstSector);
        }
        return false;
    }
    const std::uint64_t half = count / 2;
    const std::uint64_t secondSector = firstSector + half;
    std::byte* second = buffer + half * sectorSize;
    const auto ask = [&](std::uint64_t sector, std::uint64_t sectors, std::byte* target) {
        return reader.readRun(devicePath, sector, static_cast<std::uint32_t>(sectors), target);
    };
    // When the first half reads, what failed lies in the second: it is split without being
    // asked whole, which would only fail again.
    if (ask(firstSector, half, buffer)) {
        return readHalves(secondSector, count - half, second, unreadable, false);
    }
    readHalves(firstSector, half, buffer, unreadable, true);
    if (!ask(secondSector, count - half, second)) {
        readHalves(secondSector, count - half, second, unreadable, true);
    }
    return false;
}

bool ZeroFillReader::readPieces(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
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
