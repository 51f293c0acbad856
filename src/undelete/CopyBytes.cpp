// What a part of a recovered copy proves, and what touches it: a mail in a message file is
// judged by its own bytes, not by the file's.
#include "disk/SectorReader.h"
#include "undelete/FoundFile.h"

#include <algorithm>

namespace kelvane {

namespace {

bool meets(const CopyBytes& range, std::uint64_t first, std::uint64_t end) {
    return range.first < end && first < range.end;
}

// The units of `unitBytes` (sectors, blocks) that bytes [first, end) and `range` share; the
// range's ends lie on unit bounds.
std::uint64_t sharedUnits(const CopyBytes& range, std::uint64_t first, std::uint64_t end,
                          std::uint64_t unitBytes) {
    const std::uint64_t from = std::max(range.first, first);
    const std::uint64_t to = std::min(range.end, end);
    if (from >= to) {
        return 0;
    }
    return (to - 1) / unitBytes - from / unitBytes + 1;
}

// The first record fault that bytes [first, end) meet. A store's database may place its mails
// in any order, so every fault is looked at; there are at most maxRecordFaults.
const RecordFault* faultMet(const FoundFile& file, std::uint64_t first, std::uint64_t end) {
    const auto fault = std::find_if(
        file.recordFaults.begin(), file.recordFaults.end(),
        [&](const RecordFault& candidate) { return meets(candidate.bytes, first, end); });
    return fault != file.recordFaults.end() ? &*fault : nullptr;
}

} // namespace

bool bytesProven(const FoundFile& file, std::uint64_t first, std::uint64_t count) {
    if (provenCopy(file)) {
        return true;
    }
    if (!file.doubtfulBytes || count > file.bytesWritten || first > file.bytesWritten - count) {
        return false;
    }
    const std::uint64_t end = first + count;
    return std::none_of(file.doubtfulBytes->begin(), file.doubtfulBytes->end(),
                        [&](const CopyBytes& doubtful) { return meets(doubtful, first, end); }) &&
           faultMet(file, first, end) == nullptr;
}

std::optional<FileProblem> ownBytesProblem(const FoundFile& file, std::uint64_t first,
                                           std::uint64_t count) {
    const std::uint64_t end = first + std::min(count, UINT64_MAX - first);
    std::uint64_t sectors = 0;
    std::uint64_t blocks = 0;
    for (const BadBytes& bad : file.badBytes) {
        if (bad.kind == BadBytesKind::UnreadableSector) {
            sectors += sharedUnits(bad.bytes, first, end, sectorSize);
        } else {
            blocks +=
                sharedUnits(bad.bytes, first, end, std::max<std::uint64_t>(file.blockBytes, 1));
        }
    }
    if (sectors > 0) {
        return FileProblem{FileProblemKind::UnreadableSectors, 0, sectors, 0, 0, {}};
    }
    if (blocks > 0) {
        return FileProblem{FileProblemKind::BlocksTaken, 0, blocks, 0, 0, {}};
    }
    if (const RecordFault* fault = faultMet(file, first, end)) {
        return fault->problem;
    }
    return std::nullopt;
}

} // namespace kelvane
