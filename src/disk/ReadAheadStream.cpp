/*
 * Serves sector reads to one scanning thread from long runs that worker threads read ahead of it.
 * read() copies out of runs and view() points into one; both get the run from runHolding(), which
 * keeps the current run, takes the next one read ahead, or jumps and starts afresh. The workers
 * reserve consecutive, overlapping runs in sector order and fill them without holding the lock.
 * The mutex guards the queue, the spare buffers and the counters, while the current run belongs to
 * the scanning thread and is used unlocked.
 */
#include "disk/ReadAheadStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvane {

// The overlap is kept below the run length, so each run starts at least one sector after the one
// before. A length of 0 becomes 1, which forces the overlap to 0.
ReadAheadStream::ReadAheadStream(ZeroFillReader& reader, std::uint64_t runSectors,
                                 std::uint64_t overlapSectors)
    : reader(reader), runSectors(std::max<std::uint64_t>(runSectors, 1)),
      overlapSectors(std::min(overlapSectors, this->runSectors - 1)) {
}

ReadAheadStream::~ReadAheadStream() {
    {
        // Set under the lock, so a worker about to sleep cannot miss it. A worker in the middle of
        // a run finishes it before it sees the flag, and join() waits for that.
        const std::lock_guard lock(mutex);
        isClosing = true;
    }
    roomAhead.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void ReadAheadStream::setReachLimit(std::uint64_t limitSector) {
    const std::lock_guard lock(mutex);
    reachLimit = limitSector;
}

// Runs are cut at the reach limit and sectors from there on come straight from the reader. With a
// limit of 1000, 20 sectors from 990 are 10 out of a run and 10 read directly.
void ReadAheadStream::read(std::uint64_t firstSector, std::uint64_t count, std::byte* buffer,
                           std::vector<std::uint64_t>* unreadable) {
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t sector = firstSector + done;
        std::byte* target = buffer + done * sectorSize;
        if (sector >= reachLimit) {
            reader.read(sector, count - done, target, unreadable);
            return;
        }
        const Run& run = runHolding(sector, count - done);
        const std::uint64_t skip = sector - run.firstSector;
        const std::uint64_t taken = std::min(count - done, run.sectorCount - skip);
        std::memcpy(target, run.bytes.data() + skip * sectorSize, taken * sectorSize);
        if (unreadable != nullptr) {
            // The binary search needs the run's unreadable sectors in ascending order.
            const auto from =
                std::lower_bound(run.unreadable.begin(), run.unreadable.end(), sector);
            const auto to = std::lower_bound(from, run.unreadable.end(), sector + taken);
            unreadable->insert(unreadable->end(), from, to);
        }
        done += taken;
    }
}

// The span points into the current run, so it holds only until the next read() or view(), which
// may replace that run. It is empty when one run cannot hold the whole request; the caller can
// still use read().
std::span<const std::byte> ReadAheadStream::view(std::uint64_t firstSector, std::uint64_t count) {
    if (count == 0 || firstSector >= reachLimit) {
        return {};
    }
    const Run& run = runHolding(firstSector, count);
    const std::uint64_t skip = firstSector - run.firstSector;
    if (count > run.sectorCount - skip) {
        return {};
    }
    return std::span<const std::byte>(run.bytes).subspan(skip * sectorSize, count * sectorSize);
}

// The sector must lie below the reach limit. With runs of 100 sectors overlapping by 10, a run at
// 0 is followed by one at 90: 5 sectors from 92 still fit the first, 8 sectors from 95 come from
// the second.
const ReadAheadStream::Run& ReadAheadStream::runHolding(std::uint64_t sector, std::uint64_t count) {
    const bool isInCurrent = current.holds(sector);
    // Where runs overlap, the later run is taken when the earlier cannot hold all that is asked.
    if (isInCurrent && (count <= current.sectorCount - (sector - current.firstSector) ||
                        sector < runAfter(current.firstSector, current.sectorCount))) {
        return current;
    }
    std::unique_lock lock(mutex);
    for (;;) {
        // Runs read ahead that end before the sector are passed over.
        while (!ahead.empty() && ahead.front().run && !ahead.front().holds(sector) &&
               ahead.front().firstSector < sector) {
            spare.push_back(std::move(*ahead.front().run));
            ahead.pop_front();
        }
        bool isComing = false;
        if (!ahead.empty() && ahead.front().holds(sector)) {
            if (ahead.front().run) {
                spare.push_back(std::move(current));
                current = std::move(*ahead.front().run);
                ahead.pop_front();
                const bool isRoomWanted = threadsWaiting > 0;
                lock.unlock();
                if (isRoomWanted) {
                    roomAhead.notify_all();
                }
                return current;
            }
            isComing = true; // being read
        } else if (ahead.empty() && aheadFrom) {
            // No worker has reserved the next run yet, but one will, so waiting for it is cheaper
            // than a jump.
            isComing = sector >= *aheadFrom && sector - *aheadFrom < runLength(*aheadFrom);
        }
        if (!isComing) {
            break;
        }
        // The runs passed over may have made room ahead: the threads are told before the wait.
        if (threadsWaiting > 0) {
            roomAhead.notify_all();
        }
        isScanWaiting = true;
        runRead.wait(lock);
        isScanWaiting = false;
    }
    // No later run is on its way, so the current one is returned although it holds less than was
    // asked.
    if (isInCurrent) {
        return current;
    }
    // A jump: read from here on, and ahead from there.
    dropReadAhead(lock);
    const std::uint64_t length = runLength(sector);
    lock.unlock();
    // The lock can be released here because aheadFrom is empty and no run is being read, so the
    // workers stay idle until it is set again.
    fill(current, sector, length);
    lock.lock();
    const std::uint64_t next = runAfter(current.firstSector, current.sectorCount);
    if (next < reachLimit) {
        aheadFrom = next;
        if (workers.empty()) {
            const int threads = reader.readsRunsConcurrently() ? 2 : 1;
            for (int i = 0; i < threads; ++i) {
                workers.emplace_back([this] { work(); });
            }
        }
    }
    lock.unlock();
    roomAhead.notify_all();
    return current;
}

std::uint64_t ReadAheadStream::runAfter(std::uint64_t firstSector,
                                        std::uint64_t sectorCount) const {
    // The overlap is cut to one less than the run, so a short run still moves on: 5 sectors at 200
    // with an overlap of 10 give 201.
    return firstSector + sectorCount - std::min(overlapSectors, sectorCount - 1);
}

std::uint64_t ReadAheadStream::runLength(std::uint64_t firstSector) const {
    return firstSector >= reachLimit ? 0 : std::min(runSectors, reachLimit - firstSector);
}

void ReadAheadStream::fill(Run& run, std::uint64_t firstSector, std::uint64_t sectorCount) {
    run.firstSector = firstSector;
    run.sectorCount = sectorCount;
    run.bytes.resize(sectorCount * sectorSize);
    run.unreadable.clear();
    reader.readRun(firstSector, sectorCount, run.bytes.data(), &run.unreadable);
    // The watcher runs on whichever thread filled the run, outside the lock. With two workers its
    // calls can overlap or come out of order, and sectors shared by two runs are reported twice.
    if (runWatcher) {
        runWatcher(firstSector, run.bytes, run.unreadable);
    }
}

void ReadAheadStream::dropReadAhead(std::unique_lock<std::mutex>& lock) {
    // Cleared before the wait so that no worker reserves another run. The queue may be emptied
    // only once reading is 0, since each worker still reading holds a reference to its entry.
    aheadFrom.reset();
    isScanWaiting = true;
    runRead.wait(lock, [this] { return reading == 0; });
    isScanWaiting = false;
    for (AheadRun& run : ahead) {
        if (run.run) {
            spare.push_back(std::move(*run.run));
        }
    }
    ahead.clear();
}

void ReadAheadStream::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        ++threadsWaiting;
        roomAhead.wait(lock,
                       [this] { return isClosing || (aheadFrom && ahead.size() < runsAhead); });
        --threadsWaiting;
        if (isClosing) {
            return;
        }
        const std::uint64_t first = *aheadFrom;
        const std::uint64_t length = runLength(first);
        // A stopped run reads nothing more ahead; what the scan still asks it reads itself.
        if (length == 0 || reader.isStopRequested()) {
            aheadFrom.reset();
            if (isScanWaiting) {
                runRead.notify_all(); // a scan waiting for this run reads it itself
            }
            continue;
        }
        // Reserved in order; the run after it is for the next thread. A reserved run stays in
        // place until it is read: the scan takes only read runs, and a jump waits for these.
        AheadRun& reserved = ahead.emplace_back(AheadRun{first, length, std::nullopt});
        const std::uint64_t next = runAfter(first, length);
        aheadFrom = next < reachLimit ? std::optional(next) : std::nullopt;
        Run run;
        if (!spare.empty()) {
            run = std::move(spare.back());
            spare.pop_back();
        }
        ++reading;
        const bool isAnotherIdle = threadsWaiting > 0;
        lock.unlock();
        if (isAnotherIdle) {
            roomAhead.notify_one(); // it may reserve the run after this one meanwhile
        }
        fill(run, first, length);
        lock.lock();
        // Storing the run is what marks the entry as read, so it happens under the lock and before
        // the scan is woken.
        reserved.run = std::move(run);
        --reading;
        if (isScanWaiting) {
            runRead.notify_all();
        }
    }
}

} // namespace kelvane
