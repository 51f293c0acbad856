// The batch loop both raw searches run on: from the first sector of a range, read a batch of
// sectors, let the search's step look at it, and move on where the step says, until the range
// is used up, the step ends the scan or the run control says stop. The loop checks the run
// control before every batch, reports the batch's position and keeps the job's last batch
// sector for the report; the step does the matching, parsing and writing.
#pragma once

#include "disk/ReadAheadStream.h"
#include "disk/ZeroFillReader.h"
#include "job/ByteView.h"
#include "job/SectorRange.h"
#include "raw/RawSearch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kelvane {

// Reads `sectorCount` sectors from `firstSector`, rounded up to whole pieces, into the start
// of `buffer` and zeroes the rest of it, so that nothing of an earlier read is ever taken for
// disk contents. The rounded count must fit the buffer. Sectors that could not be read are
// added to `unreadable`, when given.
void readWholePieces(ZeroFillReader& reader, std::uint64_t firstSector, std::uint64_t sectorCount,
                     std::uint64_t pieceSectors, std::span<std::byte> buffer,
                     std::vector<std::uint64_t>* unreadable = nullptr);

struct BatchScanShape {
    std::uint64_t batchSectors = 1000;
    // A batch of this many sectors or fewer is never read: the scan ends.
    std::uint64_t minimumBatchSectors = 50;
    // Batches are read in whole pieces: a batch of 55 sectors reads 60.
    std::uint64_t pieceSectors = 20;
    // A batch that moves on with advance() shares this many sectors with the one before, so
    // that a signature lying across their border is seen.
    std::uint64_t overlapSectors = 1;
    // Zero bytes after the largest batch, for fields read just past a match at its very end.
    std::size_t paddingBytes = 0;
    // Batches after the first end this many sectors before the range's limit (the contact
    // search's batches have always stopped one sector short; its results depend on it).
    std::uint64_t laterBatchShortfall = 0;
    // Reported before every batch's position, when set.
    std::optional<SearchActivity> batchActivity;
};

// One batch as a step sees it. Its bytes are read on first use, so a step that already knows
// what the sectors hold costs no read. They come from the scan's read-ahead stream, which asks
// the device for large runs: the batch is the rule for what is found, not the size of a read.
class ScanBatch {
public:
    std::uint64_t firstSector() const { return first; }
    std::uint64_t sectorCount() const { return count; }
    bool isFull() const { return count >= fullSectors; }
    // The batch's bytes from its first sector: the sectors read (whole pieces), where the
    // stream holds them; otherwise a copy followed by zeros to the end of the buffer (the
    // range's largest batch and the padding). Nothing past the pieces is disk contents.
    ByteView bytes();

private:
    friend class BatchScan;
    ScanBatch(ReadAheadStream& stream, std::vector<std::byte>& buffer, std::uint64_t pieceSectors,
              std::uint64_t fullSectors, std::uint64_t first, std::uint64_t count)
        : stream(stream), buffer(buffer), pieceSectors(pieceSectors), fullSectors(fullSectors),
          first(first), count(count) {}

    ReadAheadStream& stream;
    std::vector<std::byte>& buffer;
    std::uint64_t pieceSectors;
    std::uint64_t fullSectors;
    std::uint64_t first;
    std::uint64_t count;
    bool isRead = false;
    std::span<const std::byte> held;
};

// What a step wants next.
struct BatchStep {
    enum class Kind { Advance, MoveTo, RestartAt, Finish, Stop };
    Kind kind = Kind::Advance;
    std::uint64_t sector = 0;

    // The next batch overlaps this one by the shape's overlap.
    static BatchStep advance() { return {Kind::Advance, 0}; }
    // The next batch starts at `sector` and is sized from there.
    static BatchStep moveTo(std::uint64_t sector) { return {Kind::MoveTo, sector}; }
    // The next batch starts at `sector` with this batch's size.
    static BatchStep restartAt(std::uint64_t sector) { return {Kind::RestartAt, sector}; }
    // The scan has done its work.
    static BatchStep finish() { return {Kind::Finish, 0}; }
    // The run control said stop while the step worked.
    static BatchStep stop() { return {Kind::Stop, 0}; }
};

class BatchScan {
public:
    BatchScan(RawSearchContext& context, ZeroFillReader& reader, BatchScanShape shape);

    // Runs over [range.firstSector, range.limitSector); the positions reported show the limit
    // as the bound. True when the scan ended because of a stop.
    bool run(SectorRange range, const std::function<BatchStep(ScanBatch&)>& step);

    // Shows every run the scan reads to `watcher`; set before run().
    void watchRuns(ReadAheadStream::RunWatcher watcher) { stream.watchRuns(std::move(watcher)); }

private:
    // The batch from `sector` towards `limit`: at most a full batch; zero or less when none.
    std::int64_t batchSize(std::uint64_t sector, std::uint64_t limit) const;
    // The sector after the last one the scan reads when every step advances: the stream reads
    // ahead no further, so a remainder the scan leaves is never read.
    std::uint64_t advancingReach(SectorRange range) const;
    // Makes the buffer hold a batch of `sectorCount` sectors in whole pieces and the padding.
    // It is sized to the batches the range needs, not to a full batch: a small range costs
    // no clearing of bytes it never reads.
    void reserveBatch(std::uint64_t sectorCount);

    RawSearchContext& context;
    BatchScanShape shape;
    ReadAheadStream stream;
    std::vector<std::byte> bytes;
};

} // namespace kelvane
