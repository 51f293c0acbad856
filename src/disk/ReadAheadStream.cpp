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
                        sector < nextRunStart())) {
        return current;
    }
    bool isAhead = false;
    {
        std::unique_lock lock(mutex);
        waitForAhead(lock);
        isAhead = isAheadReady && ahead.holds(sector);
        if (isAhead) {
            std::swap(current, ahead);
            isAheadReady = false;
        }
    }
    if (!isAhead) {
        if (isInCurrent) {
            return current;
        }
        // A jump: read from here on, without waiting for a run that is not wanted.
        fill(current, sector, std::min(runSectors, reachLimit - sector));
    }
    readAheadFrom(nextRunStart());
    return current;
}

std::uint64_t ReadAheadStream::nextRunStart() const {
    return current.firstSector + current.sectorCount -
           std::min(overlapSectors, current.sectorCount - 1);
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

void ReadAheadStream::readAheadFrom(std::uint64_t firstSector) {
    if (firstSector >= reachLimit) {
        return;
    }
    {
        const std::lock_guard lock(mutex);
        aheadWanted = std::pair(firstSector, std::min(runSectors, reachLimit - firstSector));
        isAheadReady = false;
    }
    if (!worker.joinable()) {
        worker = std::thread([this] { work(); });
    }
    changed.notify_all();
}

void ReadAheadStream::waitForAhead(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !aheadWanted; });
}

void ReadAheadStream::work() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return isClosing || aheadWanted; });
        if (isClosing) {
            return;
        }
        const auto [firstSector, sectorCount] = *aheadWanted;
        lock.unlock();
        fill(ahead, firstSector, sectorCount);
        lock.lock();
        aheadWanted.reset();
        isAheadReady = true;
        changed.notify_all();
    }
}

} // namespace kelvane
