#include "undelete/CopyExtent.h"

#include <algorithm>

namespace kelvane {

CopyPlan planCopy(std::uint64_t claimedSize, const std::vector<ContentRun>& runs, bool fullyMapped,
                  std::uint64_t volumeBytes, std::optional<std::uint64_t> kindLimit) {
    CopyPlan plan{claimedSize, CopyCut::None};
    const auto cutAt = [&plan](std::uint64_t bytes, CopyCut why) {
        if (bytes < plan.copyBytes) {
            plan.copyBytes = bytes;
            plan.cut = why;
        }
    };
    // The kind's bound first: it is the reason a user can act on.
    if (kindLimit) {
        cutAt(*kindLimit, CopyCut::BeyondKind);
    }
    cutAt(volumeBytes, CopyCut::BeyondVolume);
    if (fullyMapped) {
        return plan;
    }
    std::uint64_t mappedEnd = 0;
    std::uint64_t unmapped = 0;
    std::uint64_t reached = 0; // the file offset the walk has accounted for
    std::optional<std::uint64_t> tooMuchAt;
    for (const ContentRun& run : runs) {
        if (!run.isMapped) {
            continue; // counted as a gap when a mapped run follows it
        }
        // Clipped to the bound so far; a crafted run's end must not wrap.
        const std::uint64_t start = std::min(run.fileOffset, plan.copyBytes);
        const std::uint64_t end = std::min(
            plan.copyBytes, run.fileOffset + std::min(run.byteCount, UINT64_MAX - run.fileOffset));
        if (end <= start) {
            continue;
        }
        // A gap between what was accounted for and this mapped run is written as zeros.
        const std::uint64_t gap = start > reached ? start - reached : 0;
        if (!tooMuchAt && unmapped + gap > maxUnmappedBytes) {
            tooMuchAt = reached + (maxUnmappedBytes - unmapped);
        }
        unmapped += gap;
        mappedEnd = std::max(mappedEnd, end);
        reached = std::max(reached, end);
    }
    if (tooMuchAt) {
        cutAt(*tooMuchAt, CopyCut::TooMuchUnmapped);
    }
    cutAt(mappedEnd, CopyCut::UnmappedTail);
    return plan;
}

} // namespace kelvane
