// What the mail search's reads saw of address books, for the address-book search running beside
// it over the same disk: the sectors read so far, and among them those where an address book's
// signature stands. The mail search shows it every run it reads (on its read-ahead threads); the
// address-book search then reads only the batches where a signature was seen, and reads for
// itself what the mail search did not read. What it finds is the same; the disk is read once.
// The rescue counts the unreadable sectors the runs met from it too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kelvane {

class AddressBookSightings {
public:
    // A run of sectors read from `firstSector`. Its unreadable sectors count as unseen: the
    // address-book search asks for them itself, as it always has.
    void take(std::uint64_t firstSector, std::span<const std::byte> bytes,
              std::span<const std::uint64_t> unreadable);

    // No more runs will come (the mail search has ended, however it ended).
    void close();

    // Whether a signature stands in one of the `count` sectors from `firstSector`, once the
    // reads have gone past them or ended; nothing when some of them were not seen. Waits for
    // the reads, which are ahead of it as a rule.
    std::optional<bool> holdsBook(std::uint64_t firstSector, std::uint64_t count);

    // The unreadable sectors among the runs taken, each once, ascending: what the mail search
    // met on its way, whether or not a mail lay there.
    std::vector<std::uint64_t> unreadableSectorsSeen();

private:
    void markSeen(std::uint64_t firstSector, std::uint64_t limitSector);
    bool isSeen(std::uint64_t firstSector, std::uint64_t limitSector) const;

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, std::uint64_t> seen; // merged runs: first sector -> limit
    std::set<std::uint64_t> bookSectors;
    std::set<std::uint64_t> unreadableSectors;
    std::uint64_t furthestSeen = 0;
    bool isClosed = false;
};

} // namespace kelvane
