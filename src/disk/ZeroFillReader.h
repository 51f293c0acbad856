// Reads runs of sectors for the scans so that a sector which cannot be read (bad, or past the
// end of the disk) comes back as zero bytes, never as the bytes an earlier read left in the
// buffer. Requests stay within the sector reader's 40-sector limit. Sectors past the end of a
// disk whose size is known are not asked for: they could not be read. A scan that reads ahead
// on a thread of its own (ReadAheadStream) shares the reader: reads take turns.
#pragma once

#include "disk/SectorReader.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

class ZeroFillReader {
public:
    ZeroFillReader(SectorReader& reader, std::string devicePath)
        : reader(reader), devicePath(std::move(devicePath)),
          diskSectors(this->reader.sectorCount(this->devicePath)) {}

    // Fills count × 512 bytes of `buffer` from `firstSector`. True when every sector was read.
    // The sectors that could not be read are added to `unreadable`, when given, in ascending
    // order.
    bool read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
              std::vector<std::uint64_t>* unreadable = nullptr);

    // The same for a large run that a scan reads whole: the device is asked for all of it at
    // once. A run that fails is split in halves down to the sectors that fail alone: the first
    // half is asked, and when it reads, the second (which holds what failed) is split without
    // being asked whole. A bad sector in a run of n thus costs about 2 × log2(n) requests, not
    // one a sector, and is asked about half as often as the halvings; every readable sector is
    // still read.
    bool readRun(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                 std::vector<std::uint64_t>* unreadable = nullptr);

    // True when the disk's size is known and `sector` lies past its end: from there on every
    // sector reads as zeros.
    bool isPastDisk(std::uint64_t sector) const { return diskSectors && sector >= *diskSectors; }

private:
    // The run [firstSector, + count), which holds a sector that fails, read in halves;
    // `wasAsked` when its own request failed, not when that is inferred.
    bool readHalves(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                    std::vector<std::uint64_t>* unreadable, bool wasAsked);
    bool readPieces(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                    std::vector<std::uint64_t>* unreadable);
    bool readPiece(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                   std::vector<std::uint64_t>* unreadable);

    SectorReader& reader;
    std::string devicePath;
    std::optional<std::uint64_t> diskSectors; // when the disk's size is known
    std::mutex turn;
};

} // namespace kelvane
