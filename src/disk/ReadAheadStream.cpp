#include "disk/ReadAheadStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvane {

ReadAheadStream::ReadAheadStream(ZeroFillReader& reader, std::uint64_t runSectors,
                                 std::uint64_t overlapSectors)
    : reader(reader), runSectors(std::max<std::uint64_t>(runSectors, 1)),
      overlapSectors(std::min(overlapSectors, this->runSectors - 1)) {
}

ReadAheadStream::~ReadAheadStream() {
    {
        const std::lock_guard lock(mutex);
        isClosing = true;
    }
    changed.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

void ReadAheadStream::setReachLimit(std::uint64_t limitSector) {
    const std::lock_guard lock(mutex);
    reachLimit = limitSector;
}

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
            const auto from =
                std::lower_bound(run.unreadable.begin(), run.unreadable.end(), sector);
            const auto to = std::lower_bound(from, run.unreadable.end(), sector + taken);
            unreadable->insert(unreadable->end(), from, to);
        }
        done += taken;
    }
}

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

const ReadAheadStream::Run& ReadAheadStream::runHolding(std::uint64_t sector, std::uint64_t count) {
    const bool isInCurrent = current.holds(sector);
    // Where runs overlap, the later run is taken when the earlier cannot hold all that is asked.
    if (isInCurrent && (count <= current.sectorCount - (sector - current.firstSector) ||
                        sector < runAfter(current))) {
        return current;
    }
    std::unique_lock lock(mutex);
    for (;;) {
        // Runs read ahead that end before the sector are passed over.
        while (!ready.empty() && !ready.front().holds(sector) &&
               ready.front().firstSector < sector) {
            spare.push_back(std::move(ready.front()));
            ready.pop_front();
        }
        if (!ready.empty() && ready.front().holds(sector)) {
            spare.push_back(std::move(current));
            current = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            changed.notify_all(); // room for another run ahead
            return current;
        }
        const bool isComing = ready.empty() && aheadFrom && sector >= *aheadFrom &&
                              sector - *aheadFrom < runLength(*aheadFrom);
        if (!isComing) {
            break;
        }
        changed.wait(lock);
    }
    if (isInCurrent) {
        return current;
    }
    // A jump: read from here on, and ahead from there.
    dropReadAhead(lock);
    const std::uint64_t length = runLength(sector);
    lock.unlock();
    fill(current, sector, length);
    lock.lock();
    const std::uint64_t next = runAfter(current);
    if (next < reachLimit) {
        aheadFrom = next;
        if (!worker.joinable()) {
            worker = std::thread([this] { work(); });
        }
    }
    lock.unlock();
    changed.notify_all();
    return current;
}

std::uint64_t ReadAheadStream::runAfter(const Run& run) const {
    return run.firstSector + run.sectorCount - std::min(overlapSectors, run.sectorCount - 1);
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
    if (runWatcher) {
        runWatcher(firstSector, run.bytes, run.unreadable);
    }
}

void ReadAheadStream::dropReadAhead(std::unique_lock<std::mutex>& lock) {
    aheadFrom.reset();
    changed.wait(lock, [this] { return !isReading; });
    for (Run& run : ready) {
        spare.push_back(std::move(run));
    }
    ready.clear();
}

void ReadAheadStream::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return isClosing || (aheadFrom && ready.size() < runsAhead); });
        if (isClosing) {
            return;
        }
        const std::uint64_t first = *aheadFrom;
        const std::uint64_t length = runLength(first);
        if (length == 0) {
            aheadFrom.reset();
            continue;
        }
        Run run;
        if (!spare.empty()) {
            run = std::move(spare.back());
            spare.pop_back();
        }
        isReading = true;
        lock.unlock();
        fill(run, first, length);
        lock.lock();
        isReading = false;
        // A run the scan no longer wants (it jumped meanwhile) is dropped.
        if (aheadFrom == first) {
            const std::uint64_t next = runAfter(run);
            ready.push_back(std::move(run));
            aheadFrom = next < reachLimit ? std::optional(next) : std::nullopt;
        } else {
            spare.push_back(std::move(run));
        }
        changed.notify_all();
    }
}

} // namespace kelvane
