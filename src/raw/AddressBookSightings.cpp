/*
 * Gathers, from runs of sectors handed in by the reading side, which sectors were read and which
 * hold a signature, and answers a waiting search from that. take() matches the bytes without the
 * lock, then updates the shared sets under it and wakes the waiters; holdsBook() sleeps until the
 * reads have passed its range or close() was called. Read sectors are kept as merged runs, so a
 * range was seen in full exactly when one run covers it.
 */
#include "raw/AddressBookSightings.h"

#include "disk/SectorReader.h"
#include "job/AddressBookLayout.h"
#include "job/ByteView.h"

#include <algorithm>
#include <iterator>

namespace kelvane {

void AddressBookSightings::take(std::uint64_t firstSector, std::span<const std::byte> bytes,
                                std::span<const std::uint64_t> unreadable) {
    const ByteView view(bytes);
    const std::uint64_t limitSector = firstSector + bytes.size() / sectorSize;
    std::set<std::uint64_t> found;
    for (std::uint64_t sector = firstSector; sector < limitSector; ++sector) {
        if (view.matches((sector - firstSector) * sectorSize + addressBookSignatureOffset,
                         addressBookSignature)) {
            found.insert(sector);
        }
    }
    {
        const std::lock_guard lock(mutex);
        bookSectors.merge(found);
        std::uint64_t from = firstSector;
        // The list has to be ascending: a bad sector ends one run and the next begins after it. A
        // read of [100, 110) with 103 bad marks [100, 103) and [104, 110).
        for (const std::uint64_t bad : unreadable) {
            if (bad >= firstSector && bad < limitSector) {
                unreadableSectors.insert(bad);
            }
            if (bad >= from && bad < limitSector) {
                markSeen(from, bad);
                from = bad + 1;
            }
        }
        markSeen(from, limitSector);
        furthestSeen = std::max(furthestSeen, limitSector);
    }
    changed.notify_all();
}

std::vector<std::uint64_t> AddressBookSightings::unreadableSectorsSeen() {
    const std::lock_guard lock(mutex);
    return {unreadableSectors.begin(), unreadableSectors.end()};
}

void AddressBookSightings::close() {
    {
        const std::lock_guard lock(mutex);
        isClosed = true;
    }
    changed.notify_all();
}

std::optional<bool> AddressBookSightings::holdsBook(std::uint64_t firstSector,
                                                    std::uint64_t count) {
    const std::uint64_t limitSector = firstSector + count;
    std::unique_lock lock(mutex);
    // furthestSeen also passes bad or skipped sectors, so waking proves nothing about the range
    // and isSeen() has to follow.
    changed.wait(lock, [&] { return isClosed || furthestSeen >= limitSector; });
    if (!isSeen(firstSector, limitSector)) {
        return std::nullopt;
    }
    const auto book = bookSectors.lower_bound(firstSector);
    return book != bookSectors.end() && *book < limitSector;
}

void AddressBookSightings::markSeen(std::uint64_t firstSector, std::uint64_t limitSector) {
    if (firstSector >= limitSector) {
        return;
    }
    // Join every run that touches or overlaps [firstSector, limitSector).
    auto next = seen.upper_bound(firstSector);
    // With runs [0, 10) and [20, 30), marking [10, 20) steps back to the first run; the loop then
    // erases both and [0, 30) is stored.
    if (next != seen.begin() && std::prev(next)->second >= firstSector) {
        --next;
        firstSector = next->first;
        limitSector = std::max(limitSector, next->second);
    }
    while (next != seen.end() && next->first <= limitSector) {
        limitSector = std::max(limitSector, next->second);
        next = seen.erase(next);
    }
    seen[firstSector] = limitSector;
}

bool AddressBookSightings::isSeen(std::uint64_t firstSector, std::uint64_t limitSector) const {
    const auto after = seen.upper_bound(firstSector);
    return after != seen.begin() && std::prev(after)->second >= limitSector;
}

} // namespace kelvane
