// Reads runs of sectors for the scans so that a sector which cannot be read (bad, or past the
// end of the disk) comes back as zero bytes, never as the bytes an earlier read left in the
// buffer. Requests stay within the sector reader's 40-sector limit. Sectors past the end of a
// disk whose size is known are not asked for: they could not be read. A scan that reads ahead
// on threads of its own (ReadAheadStream) shares the reader: reads take turns, but for the
// first request of a run on a device that reads runs side by side. Once the stop the sector
// reader watches is set, no retry loop asks the device anything more: the sectors it did not ask
// read as zeros but are not named unreadable (nothing says they are), and the read fails.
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
          diskSectors(this->reader.sectorCount(this->devicePath)),
          concurrentRuns(this->reader.readsRunsConcurrently(this->devicePath)) {}

    // Fills count × 512 bytes of `buffer` from `firstSector`. True when every sector was read.
    // The sectors that could not be read are added to `unreadable`, when given, in ascending
    // order.
    bool read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
              std::vector<std::uint64_t>* unreadable = nullptr);

    // The same for a large run that a scan reads whole: the device is asked for all of it at
    // once. On a failing disk a failed request costs many times one that reads (the drive
    // retries before it gives up), so a bad sector is asked of the device at most twice, and
    // every readable sector of the run is still read:
    //  - a device that says where a read failed (readRunUntilFailure) gives the run up to
    //    there; from there sectors are asked alone until one has failed and the next one reads,
    //    and the rest is asked as a run again. A bad sector costs its run, itself alone and one
    //    request after it.
    //  - a device that cannot say is read again in chunks of about √n sectors, and a chunk
    //    that fails sector by sector: a bad sector is then asked three times (with its run, its
    //    chunk and alone), a run of n with one bad sector costs about 2√n requests.
    bool readRun(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                 std::vector<std::uint64_t>* unreadable = nullptr);

    // True when several threads may call readRun at once and have their runs read side by
    // side; a run that fails is still read again in turn with every other read.
    bool readsRunsConcurrently() const { return concurrentRuns; }

    // True once the stop the sector reader watches is set: retries ask nothing more.
    bool isStopRequested() const { return reader.isStopRequested(); }

    // True when the disk's size is known and `sector` lies past its end: from there on every
    // sector reads as zeros.
    bool isPastDisk(std::uint64_t sector) const { return diskSectors && sector >= *diskSectors; }

private:
    // The run [firstSector, + count) from its first sector the device did not give.
    void readPastFailure(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                         std::vector<std::uint64_t>* unreadable);
    // The run [firstSector, + count), whose request failed, read again in chunks.
    bool readFailedRun(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                       std::vector<std::uint64_t>* unreadable);
    bool readPieces(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                    std::vector<std::uint64_t>* unreadable);
    bool readPiece(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                   std::vector<std::uint64_t>* unreadable);

    SectorReader& reader;
    std::string devicePath;
    std::optional<std::uint64_t> diskSectors; // when the disk's size is known
    bool concurrentRuns;
    std::mutex turn;
};

} // namespace kelvane
