/*
 * Walks a sector range in batches and lets a callback decide after each one where the walk goes.
 * run() sizes a batch, makes room in the shared buffer and passes the step a ScanBatch, which
 * fetches its bytes from the read-ahead stream only when asked. The stream's run length and reach
 * are worked out from the same shape, so a change to how run() advances needs a matching change in
 * advancingReach() and streamRunSectors().
 */
#include "raw/BatchScan.h"

#include <algorithm>

namespace kelvane {

void readWholePieces(ZeroFillReader& reader, std::uint64_t firstSector, std::uint64_t sectorCount,
                     std::uint64_t pieceSectors, std::span<std::byte> buffer,
                     std::vector<std::uint64_t>* unreadable) {
    const std::uint64_t sectors = std::min(
        (sectorCount + pieceSectors - 1) / pieceSectors * pieceSectors, buffer.size() / sectorSize);
    reader.read(firstSector, sectors, buffer.data(), unreadable);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(sectors * sectorSize), buffer.end(),
              std::byte{0});
}

ByteView ScanBatch::bytes() {
    // Later calls on this batch return the same bytes. They may lie in the buffer that the next
    // batch reuses, so a step must not keep them after it returns.
    if (!isRead) {
        const std::uint64_t sectors =
            std::min((count + pieceSectors - 1) / pieceSectors * pieceSectors,
                     std::uint64_t{buffer.size() / sectorSize});
        held = stream.view(first, sectors);
        if (held.empty()) {
            stream.read(first, sectors, buffer.data());
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(sectors * sectorSize),
                      buffer.end(), std::byte{0});
            held = buffer;
        }
        isRead = true;
    }
    return ByteView(held, first * sectorSize);
}

namespace {

// The stream reads runs of whole batches, each beginning where the next advancing batch does,
// so that such batches are looked at in the stream itself; a run is at least 1 MiB.
constexpr std::uint64_t smallestRunSectors = 2048;

// Batches of 1000 sharing 1 sector advance by 999; three such steps cover 2048 sectors, so a run
// is 3 * 999 + 1 = 2998 sectors. The floor of 1 keeps the division valid when the overlap equals
// the batch.
std::uint64_t streamRunSectors(const BatchScanShape& shape) {
    const std::uint64_t step =
        std::max<std::uint64_t>(shape.batchSectors - shape.overlapSectors, 1);
    const std::uint64_t batches = (smallestRunSectors + step - 1) / step;
    return batches * step + shape.overlapSectors;
}

} // namespace

BatchScan::BatchScan(RawSearchContext& context, ZeroFillReader& reader, BatchScanShape shape)
    : context(context), shape(shape),
      stream(reader, streamRunSectors(shape), shape.overlapSectors) {
}

// Works out in closed form where run() would end, without stepping through the batches.
std::uint64_t BatchScan::advancingReach(SectorRange range) const {
    const std::uint64_t first = range.firstSector;
    const std::uint64_t limit = range.limitSector;
    const auto minimum = static_cast<std::int64_t>(shape.minimumBatchSectors);
    const auto roundedUp = [&](std::uint64_t sectors) {
        return std::min((sectors + shape.pieceSectors - 1) / shape.pieceSectors *
                            shape.pieceSectors,
                        shape.batchSectors);
    };
    const auto isScanned = [&](std::uint64_t sector, std::int64_t size) {
        return limit > 0 && sector < limit - 1 && size > minimum;
    };
    const std::int64_t firstSize = batchSize(first, limit);
    if (!isScanned(first, firstSize)) {
        return first;
    }
    if (firstSize < static_cast<std::int64_t>(shape.batchSectors)) {
        return first + roundedUp(static_cast<std::uint64_t>(firstSize)); // the only batch
    }
    // Full batches move on by the same step; the one after the last full batch is short.
    const std::uint64_t step = shape.batchSectors - shape.overlapSectors;
    const std::uint64_t laterLimit = limit - std::min(limit, shape.laterBatchShortfall);
    std::uint64_t lastFull = first;
    // With first 0, limit 3050, batches of 1000, overlap 1 and no shortfall, the last full batch
    // starts at 2050 / 999 * 999 = 1998. The next starts at 2997 with 53 sectors, above the
    // minimum of 50, and is read as 60, so the reach is 3057.
    if (laterLimit >= first + step + shape.batchSectors) {
        lastFull = first + (laterLimit - first - shape.batchSectors) / step * step;
    }
    const std::uint64_t next = lastFull + step;
    const std::int64_t nextSize = batchSize(next, laterLimit);
    if (isScanned(next, nextSize)) {
        return next + roundedUp(static_cast<std::uint64_t>(nextSize));
    }
    return lastFull + shape.batchSectors;
}

// The buffer only grows, and growing may move it, so this has to run before the batch that uses it
// is made.
void BatchScan::reserveBatch(std::uint64_t sectorCount) {
    const std::uint64_t pieces = (sectorCount + shape.pieceSectors - 1) / shape.pieceSectors;
    const std::uint64_t sectors = std::min(pieces * shape.pieceSectors, shape.batchSectors);
    const std::size_t needed = sectors * sectorSize + shape.paddingBytes;
    if (bytes.size() < needed) {
        bytes.resize(needed);
    }
}

// The difference is taken as signed because a step may move past the limit: sector 110 with limit
// 100 gives -10, which fails the minimum test and ends the loop.
std::int64_t BatchScan::batchSize(std::uint64_t sector, std::uint64_t limit) const {
    const auto left = static_cast<std::int64_t>(limit - sector);
    return std::min(left, static_cast<std::int64_t>(shape.batchSectors));
}

bool BatchScan::run(SectorRange range, const std::function<BatchStep(ScanBatch&)>& step) {
    const std::uint64_t limit = range.limitSector;
    const auto minimum = static_cast<std::int64_t>(shape.minimumBatchSectors);
    std::uint64_t current = range.firstSector;
    std::int64_t size = batchSize(current, limit);
    stream.setReachLimit(advancingReach(range));
    // A batch needs a sector after its first before the limit.
    while (limit > 0 && current < limit - 1 && size > minimum) {
        // Checked before the position is stored, so after a stop here the job still names the last
        // batch that was begun.
        if (!context.control.checkpoint()) {
            return true;
        }
        if (shape.batchActivity) {
            context.observer.statusChanged({*shape.batchActivity, 0, {}});
        }
        context.observer.progressed({current, limit});
        context.job.lastBatchSector = current;

        reserveBatch(static_cast<std::uint64_t>(size));
        ScanBatch batch(stream, bytes, shape.pieceSectors, shape.batchSectors, current,
                        static_cast<std::uint64_t>(size));
        const BatchStep next = step(batch);
        switch (next.kind) {
        case BatchStep::Kind::Stop:
            return true;
        case BatchStep::Kind::Finish:
            return false;
        case BatchStep::Kind::RestartAt:
            current = next.sector;
            // This skips the resizing below, so the size stays even where less than that is left
            // before the limit.
            continue;
        case BatchStep::Kind::Advance:
            // After a short last batch only the overlap is left. It must not exceed the minimum
            // batch size, or the scan would keep returning to the same sector.
            current += static_cast<std::uint64_t>(size) - shape.overlapSectors;
            break;
        case BatchStep::Kind::MoveTo:
            current = next.sector;
            break;
        }
        // Only the first batch is sized against the full limit. With limit 1500 and a shortfall of
        // 1, a batch at 999 gets 500 sectors, not 501.
        size = batchSize(current, limit - shape.laterBatchShortfall);
    }
    return false;
}

} // namespace kelvane
