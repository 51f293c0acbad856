#include "undelete/CopyExtent.h"

#include <algorithm>

namespace kelvane {

std::uint64_t runListEnd(const std::vector<ContentRun>& runs) {
    std::uint64_t end = 0;
    for (const ContentRun& run : runs) {
        if (run.byteCount > 0) {
            end = std::max(end,
                           run.fileOffset + std::min(run.byteCount, UINT64_MAX - run.fileOffset));
        }
    }
    return end;
}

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
        plan.mappedBytes = plan.copyBytes;
        return plan;
    }
    // Each run clipped to the bound so far; a crafted run's end must not wrap.
    const std::uint64_t bound = plan.copyBytes;
    const auto clipped = [bound](const ContentRun& run) {
        const std::uint64_t start = std::min(run.fileOffset, bound);
        const std::uint64_t end =
            std::min(bound, run.fileOffset + std::min(run.byteCount, UINT64_MAX - run.fileOffset));
        return std::pair(start, std::max(start, end));
    };
    for (const ContentRun& run : runs) {
        if (run.isMapped) {
            const auto [start, end] = clipped(run);
            plan.mappedBytes += end - start;
        }
    }
    plan.mappedBytes = std::min(plan.mappedBytes, bound); // overlapping runs count once at most
    // Zeros come back for holes, but no more of them than the file's own data and a margin.
    const std::uint64_t allowance = plan.mappedBytes + maxUnmappedBytes;
    std::uint64_t zeros = 0;
    std::uint64_t reached = 0;
    for (const ContentRun& run : runs) {
        if (!run.isMapped) {
            continue; // a hole: counted as the gap before the next mapped run or the end
        }
        const auto [start, end] = clipped(run);
        if (end == start) {
            continue;
        }
        const std::uint64_t gap = start > reached ? start - reached : 0;
        if (zeros + gap > allowance) {
            cutAt(reached + (allowance - zeros), CopyCut::TooMuchUnmapped);
            return plan;
        }
        zeros += gap;
        reached = std::max(reached, end);
    }
    if (zeros + (bound - reached) > allowance) {
        cutAt(reached + (allowance - zeros), CopyCut::UnmappedTail);
    }
    return plan;
}

} // namespace kelvane
