// Every sector the engine reads from a disk comes through here: a run of 512-byte sectors of
// one disk, named by its device path, into a buffer the caller owns. No request to the device
// asks for more than 40 sectors (but a scan's large runs, readRun). A failed request for a whole
// read of up to 40 sectors, or for a full 40-sector chunk of a longer read, is repeated sector by
// sector so that one bad sector costs only itself; the shorter remainder of a longer read is asked
// once and not repeated. A sector that cannot be read keeps the bytes the caller had put there. On
// the 9x path a missing sector library fails the read and is kept as data (libraryProblem); the
// front ends say so, the reader shows nothing. While a run's stop is watched, a retry loop asks
// nothing more once it is set: the sectors not asked keep the caller's bytes, and the read fails.
#pragma once

#include "disk/PlatformKind.h"
#include "platform/BiosSectorLibrary.h"
#include "platform/DeviceTransport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

inline constexpr std::uint32_t sectorSize = 512;
inline constexpr std::uint32_t chunkSectors = 40;

// The BIOS drive number of a disk on the 9x family: 128 to 131 for disks 0 to 3.
std::optional<std::uint32_t> biosDriveForDisk(int diskNumber);

class SectorReader {
public:
    SectorReader(PlatformKind kind, DeviceTransport& devices, BiosSectorLibrary& biosLibrary)
        : kind(kind), devices(devices), biosLibrary(biosLibrary) {}

    // Reads `count` sectors from `firstSector` into `buffer` (count × 512 bytes). True when
    // every sector was read.
    bool read(std::string_view devicePath, std::uint64_t firstSector, std::uint32_t count,
              std::byte* buffer);

    // Reads `count` sectors from `firstSector` as one device request, for a scan that reads a
    // disk in large runs. False when the request fails; the buffer's bytes are then
    // unspecified, and the caller reads the run again the careful way. The 9x path reads as
    // read() does.
    bool readRun(std::string_view devicePath, std::uint64_t firstSector, std::uint32_t count,
                 std::byte* buffer);

    // readRun as far as the device can read: the whole sectors read from `firstSector` before
    // the first failure (`count` when none failed), or nothing when the request failed and the
    // device cannot tell where.
    std::optional<std::uint32_t> readRunUntilFailure(std::string_view devicePath,
                                                     std::uint64_t firstSector, std::uint32_t count,
                                                     std::byte* buffer);

    // True when runs of the disk may be read from several threads at once (readRun and
    // readRunUntilFailure only; every other read takes turns).
    bool readsRunsConcurrently(std::string_view devicePath);

    // The disk's size in whole sectors, when its device can tell (the 9x path cannot): no
    // sector from there on can be read.
    std::optional<std::uint64_t> sectorCount(std::string_view devicePath);

    // From now on the retry loops here and in the transport give up once `stop` says so;
    // nullptr watches nothing. ReaderStopScope sets and clears it around a run.
    void watchStop(const StopSignal* stop);
    const StopSignal* watchedStop() const { return stop.load(); }
    // True when the watched stop has been asked for: a retry loop asks the device nothing more.
    bool isStopRequested() const {
        const StopSignal* watched = stop.load();
        return watched != nullptr && watched->isStopRequested();
    }

    // Why the last 9x read found no sector library to read with; nothing once one was loaded.
    std::optional<BiosSectorLibrary::LoadResult> libraryProblem() const { return lastLoadProblem; }

    // One device request; the transports implement it.
    class Requester;

private:
    bool readChunked(Requester& requester, std::uint64_t firstSector, std::uint32_t count,
                     std::byte* buffer);
    bool loadBiosLibrary();

    PlatformKind kind;
    DeviceTransport& devices;
    BiosSectorLibrary& biosLibrary;
    std::optional<BiosSectorLibrary::LoadResult> lastLoadProblem;
    // Filled by the first 9x read that finds both the library and its export; kept for the
    // life of the reader.
    ReadSect32Function readSect32;
    // Read by the scans' read-ahead threads while the caller's thread sets it.
    std::atomic<const StopSignal*> stop{nullptr};
};

// While it lives, the reader's retry loops answer `stop`: a run over a disk watches its own run
// control, and the reader watches what it watched before once the run ends. One run at a time
// on a reader (runs side by side read through readers of their own); nested scopes end in the
// reverse order.
class ReaderStopScope {
public:
    ReaderStopScope(SectorReader& reader, const StopSignal& stop)
        : reader(reader), previous(reader.watchedStop()) {
        reader.watchStop(&stop);
    }
    ~ReaderStopScope() { reader.watchStop(previous); }
    ReaderStopScope(const ReaderStopScope&) = delete;
    ReaderStopScope& operator=(const ReaderStopScope&) = delete;

private:
    SectorReader& reader;
    const StopSignal* previous;
};

} // namespace kelvane
