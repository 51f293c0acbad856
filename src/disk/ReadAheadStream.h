// Reads a disk for a scan that moves forward through it: in large runs (1 MiB), each run asked
// of the device at once, the next run read on a thread of its own while the scan works on the
// one before. What the scan asks for comes back exactly as ZeroFillReader gives it (unreadable
// sectors as zeros, and named); only the size and the timing of the device requests change.
// Nothing at or past the reach limit is read before it is asked for, so a scan reads no sector
// that its own rules leave unread. Runs may overlap, so that a scan whose windows overlap finds
// each window whole in one run and looks at it where it lies, without a copy. A jump elsewhere
// reads from there on. One caller thread.
#pragma once

#include "disk/ZeroFillReader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace kelvane {

class ReadAheadStream {
public:
    static constexpr std::uint64_t defaultRunSectors = 2048;

    explicit ReadAheadStream(ZeroFillReader& reader, std::uint64_t runSectors = defaultRunSectors,
                             std::uint64_t overlapSectors = 0);
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;
    ~ReadAheadStream();

    // Shown every run as it is read (on the read-ahead thread, or the caller's): its first
    // sector, its bytes and its unreadable sectors. Set before the first read.
    using RunWatcher = std::function<void(std::uint64_t firstSector, std::span<const std::byte>,
                                          std::span<const std::uint64_t> unreadable)>;
    void watchRuns(RunWatcher watcher) { runWatcher = std::move(watcher); }

    // Sectors from `limitSector` on are read only when asked for, and then directly.
    void setReachLimit(std::uint64_t limitSector);

    // As ZeroFillReader::read: count × 512 bytes from `firstSector`, unreadable sectors as
    // zeros and added to `unreadable` when given.
    void read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
              std::vector<std::uint64_t>* unreadable = nullptr);

    // The count × 512 bytes from `firstSector` where they lie in the stream, when one run holds
    // them all (the same bytes read() gives); empty otherwise. Valid until the next call.
    std::span<const std::byte> view(std::uint64_t firstSector, std::uint64_t count);

private:
    struct Run {
        std::uint64_t firstSector = 0;
        std::uint64_t sectorCount = 0;
        std::vector<std::byte> bytes;
        std::vector<std::uint64_t> unreadable;
        bool holds(std::uint64_t sector) const {
            return sector >= firstSector && sector - firstSector < sectorCount;
        }
    };

    // The run that holds `sector` (and the `count` sectors from it, where it can), read now or
    // taken from the one read ahead.
    const Run& runHolding(std::uint64_t sector, std::uint64_t count);
    std::uint64_t nextRunStart() const;
    void fill(Run& run, std::uint64_t firstSector, std::uint64_t sectorCount);
    void readAheadFrom(std::uint64_t firstSector);
    void waitForAhead(std::unique_lock<std::mutex>& lock);
    void work();

    ZeroFillReader& reader;
    std::uint64_t runSectors;
    std::uint64_t overlapSectors; // a run begins this many sectors before the last one ends
    std::uint64_t reachLimit = std::numeric_limits<std::uint64_t>::max();
    RunWatcher runWatcher;
    Run current;
    Run ahead;

    // The thread that reads `ahead`; started at the first read ahead.
    std::mutex mutex;
    std::condition_variable changed;
    // The run the thread is to read (first sector, count); set until it has read it.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> aheadWanted;
    bool isAheadReady = false;
    bool isClosing = false;
    std::thread worker;
};

} // namespace kelvane
