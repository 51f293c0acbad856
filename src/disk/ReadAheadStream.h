// Reads a disk for a scan that moves forward through it: in large runs (1 MiB), each run asked
// of the device at once, the next runs read on threads of their own while the scan works on the
// one before. Up to three runs are kept ready ahead of the scan, so the threads read on without
// waiting for the scan to take each run: handing a run over costs them no idle time. Where the
// device reads runs side by side (a file or block device), two threads read two runs at once:
// copying from the page cache, or keeping two requests at the device, is then twice as fast. What
// the scan asks for comes back exactly as ZeroFillReader gives it (unreadable sectors as zeros,
// and named); only the size and the timing of the device requests change. Nothing at or past
// the reach limit is read before it is asked for, so a scan reads no sector that its own rules
// leave unread. Once the reader's watched stop is set, nothing more is read ahead. Runs may
// overlap, so that a scan whose windows overlap finds each window whole in one run and looks at it
// where it lies, without a copy. A jump elsewhere reads from there on. One caller thread.
#pragma once

#include "disk/ZeroFillReader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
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
    // A run ahead, in order: reserved by a thread, then read (`run` set).
    struct AheadRun {
        std::uint64_t firstSector = 0;
        std::uint64_t sectorCount = 0;
        std::optional<Run> run;
        bool holds(std::uint64_t sector) const {
            return sector >= firstSector && sector - firstSector < sectorCount;
        }
    };
    static constexpr std::size_t runsAhead = 3;

    // The run that holds `sector` (and the `count` sectors from it, where it can), read now or
    // taken from those read ahead.
    const Run& runHolding(std::uint64_t sector, std::uint64_t count);
    // Where the run after the run of `sectorCount` sectors from `firstSector` begins.
    std::uint64_t runAfter(std::uint64_t firstSector, std::uint64_t sectorCount) const;
    // The sectors a run from `firstSector` reads: up to a run's length, and not past the reach.
    std::uint64_t runLength(std::uint64_t firstSector) const;
    void fill(Run& run, std::uint64_t firstSector, std::uint64_t sectorCount);
    // Drops the runs read ahead and waits for a read under way: the scan goes elsewhere.
    void dropReadAhead(std::unique_lock<std::mutex>& lock);
    void work();

    ZeroFillReader& reader;
    std::uint64_t runSectors;
    std::uint64_t overlapSectors; // a run begins this many sectors before the last one ends
    RunWatcher runWatcher;
    Run current;

    // Shared with the thread that reads ahead; started at the first read ahead.
    std::mutex mutex;
    // Two signals, so that each wakes only who waits for it (a wake-up costs much in a VM):
    std::condition_variable runRead;   // a run ahead was read: for the scan
    std::condition_variable roomAhead; // a run ahead may be reserved: for the threads
    bool isScanWaiting = false;
    int threadsWaiting = 0;
    std::uint64_t reachLimit = std::numeric_limits<std::uint64_t>::max();
    std::deque<AheadRun> ahead; // being read or read, in order
    std::vector<Run> spare;     // buffers to read into again
    // Where the next run ahead begins; nothing when no run is wanted ahead.
    std::optional<std::uint64_t> aheadFrom;
    int reading = 0; // runs being read by the threads
    bool isClosing = false;
    std::vector<std::thread> workers;
};

} // namespace kelvane
