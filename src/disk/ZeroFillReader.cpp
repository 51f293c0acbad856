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

// The kernel reads a disk through its page cache a page at a time, so the place where it says
// a read failed may lie up to a page before the bad sector.
constexpr std::uint64_t pageSectors = 4096 / sectorSize;

// Runs larger than this are asked in several requests.
constexpr std::uint64_t largestRunSectors = std::uint64_t{1} << 16;

// Sectors [from, limit) of `buffer` that a stopped retry loop did not ask: zeros, as any
// sector not read, but not named unreadable.
void zeroNotAsked(std::byte* buffer, std::uint64_t from, std::uint64_t limit) {
    std::memset(buffer + from * sectorSize, 0, (limit - from) * sectorSize);
}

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
    std::unique_lock lock(turn, std::defer_lock);
    if (!concurrentRuns) {
        lock.lock();
    }
    const std::uint64_t onDisk = sectorsOnDisk(diskSectors, firstSector, count);
    bool allRead = onDisk == count;
    for (std::uint64_t done = 0; done < onDisk;) {
        const std::uint64_t part = std::min(onDisk - done, largestRunSectors);
        std::byte* target = buffer + done * sectorSize;
        const std::optional<std::uint32_t> read = reader.readRunUntilFailure(
            devicePath, firstSector + done, static_cast<std::uint32_t>(part), target);
        if ((!read || *read < part) && !lock.owns_lock()) {
            lock.lock(); // what failed is read again the careful way, in turn
        }
        if (!read) {
            allRead = readFailedRun(firstSector + done, part, target, unreadable) && allRead;
        } else if (*read < part) {
            readPastFailure(firstSector + done + *read, part - *read, target + *read * sectorSize,
                            unreadable);
            allRead = false;
        }
        done += part;
    }
    zeroPastDisk(firstSector, onDisk, count, buffer, unreadable);
    return allRead;
}

void ZeroFillReader::readPastFailure(std::uint64_t firstSector, std::uint64_t count,
                                     std::byte* buffer, std::vector<std::uint64_t>* unreadable) {
    for (std::uint64_t done = 0; done < count;) {
        // Alone, from where the device stopped, until a sector has failed and the next reads.
        // The place a device gives may lie up to a page before the bad sector; past that many
        // sectors read without a failure, the rest is asked as a run again.
        bool hasFailed = false;
        for (std::uint64_t alone = 0; done < count; ++alone) {
            if (reader.isStopRequested()) {
                zeroNotAsked(buffer, done, count);
                return;
            }
            std::byte* sector = buffer + done * sectorSize;
            const bool read = reader.readRun(devicePath, firstSector + done, 1, sector);
            ++done;
            if (!read) {
                std::memset(sector, 0, sectorSize);
                if (unreadable != nullptr) {
                    unreadable->push_back(firstSector + done - 1);
                }
                hasFailed = true;
            } else if (hasFailed || alone + 1 >= pageSectors) {
                break;
            }
        }
        if (done == count) {
            return;
        }
        std::byte* rest = buffer + done * sectorSize;
        const std::optional<std::uint32_t> read = reader.readRunUntilFailure(
            devicePath, firstSector + done, static_cast<std::uint32_t>(count - done), rest);
        if (!read) {
            readFailedRun(firstSector + done, count - done, rest, unreadable);
            return;
        }
        done += *read;
    }
}

bool ZeroFillReader::readFailedRun(std::uint64_t firstSector, std::uint64_t count,
                                   std::byte* buffer, std::vector<std::uint64_t>* unreadable) {
    std::uint64_t chunk = 1;
    while (chunk * chunk < count) {
        ++chunk;
    }
    for (std::uint64_t done = 0; done < count;) {
        if (reader.isStopRequested()) {
            zeroNotAsked(buffer, done, count);
            return false;
        }
        const std::uint64_t length = std::min(chunk, count - done);
        std::byte* target = buffer + done * sectorSize;
        if (!reader.readRun(devicePath, firstSector + done, static_cast<std::uint32_t>(length),
                            target)) {
            for (std::uint64_t i = 0; i < length; ++i) {
                std::byte* sector = target + i * sectorSize;
                if (reader.isStopRequested()) {
                    zeroNotAsked(buffer, done + i, count);
                    return false;
                }
                // A chunk of one sector has been asked alone already.
                if (length == 1 || !reader.readRun(devicePath, firstSector + done + i, 1, sector)) {
                    std::memset(sector, 0, sectorSize);
                    if (unreadable != nullptr) {
                        unreadable->push_back(firstSector + done + i);
                    }
                }
            }
        }
        done += length;
    }
    return false;
}

bool ZeroFillReader::readPieces(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                                std::vector<std::uint64_t>* unreadable) {
    bool allRead = true;
    for (std::uint64_t done = 0; done < count;) {
        if (!allRead && reader.isStopRequested()) {
            zeroNotAsked(buffer, done, count); // after a failure, the rest would be slow too
            return false;
        }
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
    if (reader.isStopRequested()) {
        // Not asked again: the run is stopping. Which of the piece's sectors the failed read
        // gave is not known, so none is kept.
        return false;
    }
    if (unreadable == nullptr) {
        // The reader tries a failed piece sector by sector itself and leaves a sector it
        // cannot read as it was. Only a caller that wants the failed sectors named needs them
        // asked one at a time here.
        return reader.read(devicePath, firstSector, count, buffer);
    }
    for (std::uint32_t i = 0; i < count && !reader.isStopRequested(); ++i) {
        if (!reader.read(devicePath, firstSector + i, 1, buffer + std::size_t{i} * sectorSize) &&
            !reader.isStopRequested()) {
            unreadable->push_back(firstSector + i);
        }
    }
    return false;
}

} // namespace kelvane
