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
    if (!isRead) {
        readWholePieces(reader, first, count, pieceSectors, buffer);
        isRead = true;
    }
    return ByteView(buffer, first * sectorSize);
}

BatchScan::BatchScan(RawSearchContext& context, ZeroFillReader& reader, BatchScanShape shape)
    : context(context), reader(reader), shape(shape) {
}

void BatchScan::reserveBatch(std::uint64_t sectorCount) {
    const std::uint64_t pieces = (sectorCount + shape.pieceSectors - 1) / shape.pieceSectors;
    const std::uint64_t sectors = std::min(pieces * shape.pieceSectors, shape.batchSectors);
    const std::size_t needed = sectors * sectorSize + shape.paddingBytes;
    if (bytes.size() < needed) {
        bytes.resize(needed);
    }
}

std::int64_t BatchScan::batchSize(std::uint64_t sector, std::uint64_t limit) const {
    const auto left = static_cast<std::int64_t>(limit - sector);
    return std::min(left, static_cast<std::int64_t>(shape.batchSectors));
}

bool BatchScan::run(SectorRange range, const std::function<BatchStep(ScanBatch&)>& step) {
    const std::uint64_t limit = range.limitSector;
    const auto minimum = static_cast<std::int64_t>(shape.minimumBatchSectors);
    std::uint64_t current = range.firstSector;
    std::int64_t size = batchSize(current, limit);
    // A batch needs a sector after its first before the limit.
    while (limit > 0 && current < limit - 1 && size > minimum) {
        if (!context.control.checkpoint()) {
            return true;
        }
        if (shape.batchActivity) {
            context.observer.statusChanged({*shape.batchActivity, 0, {}});
        }
        context.observer.progressed({current, limit});
        context.job.lastBatchSector = current;

        reserveBatch(static_cast<std::uint64_t>(size));
        ScanBatch batch(reader, bytes, shape.pieceSectors, shape.batchSectors, current,
                        static_cast<std::uint64_t>(size));
        const BatchStep next = step(batch);
        switch (next.kind) {
        case BatchStep::Kind::Stop:
            return true;
        case BatchStep::Kind::Finish:
            return false;
        case BatchStep::Kind::RestartAt:
            current = next.sector;
            continue;
        case BatchStep::Kind::Advance:
            current += static_cast<std::uint64_t>(size) - shape.overlapSectors;
            break;
        case BatchStep::Kind::MoveTo:
            current = next.sector;
            break;
        }
        size = batchSize(current, limit - shape.laterBatchShortfall);
    }
    return false;
}

} // namespace kelvane
