#include "raw/DiskScanIndex.h"

#include "job/Prefetch.h"
#include "raw/MailChecks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace kelvane {

namespace {

constexpr std::size_t blockBytes = DiskScanIndex::blockSectors * sectorSize;
// A pattern that begins in a run's last bytes ends in the next sector: it is read too.
constexpr std::uint64_t tailSectors = 1;
// A block is scanned as one run.
constexpr std::uint64_t runSectors = DiskScanIndex::blockSectors;
// The stream reads two blocks and the sector after them at a time, each run beginning with the
// last sector of the one before: every block is then looked at where the stream read it.
constexpr std::uint64_t blockRunSectors = 2 * DiskScanIndex::blockSectors + tailSectors;
// Every header pattern begins with the stem "MIME-Version: 1.0\r\n": a pattern can begin only
// where the stem's first byte and its last stand at their distance. Those two bytes are tested
// for a stretch of positions at once, in a loop the compiler turns into vector instructions,
// and only a stretch where some position passes is looked at closely.
constexpr std::size_t stemLastIndex = mail::headerPatternStem.size() - 1;
constexpr auto stemFirst = static_cast<unsigned char>(mail::headerPatternStem.front());
constexpr auto stemLast = static_cast<unsigned char>(mail::headerPatternStem.back());
constexpr std::size_t stretchBytes = 64;

bool mayBeginStemIn(const unsigned char* stretch) {
    unsigned char passed = 0;
    for (std::size_t i = 0; i < stretchBytes; ++i) {
        passed |= static_cast<unsigned char>(
            static_cast<unsigned char>(stretch[i] == stemFirst) &
            static_cast<unsigned char>(stretch[i + stemLastIndex] == stemLast));
    }
    return passed != 0;
}
// Header offsets within a block are below 2^19; this bit of a stored offset holds the verdict.
constexpr std::uint32_t incrediMailFlag = std::uint32_t{1} << 31;
static_assert(blockBytes < incrediMailFlag);
constexpr std::uint64_t lastBlock =
    std::numeric_limits<std::uint64_t>::max() / DiskScanIndex::blockSectors - 1;

} // namespace

DiskScanIndex::DiskScanIndex(ZeroFillReader& reader, std::size_t entryLimit)
    : stream(reader, blockRunSectors, tailSectors), entryLimit(entryLimit) {
}

bool DiskScanIndex::isIn(const BlockRuns& runs, std::uint64_t block) {
    auto after = runs.upper_bound(block);
    if (after == runs.begin()) {
        return false;
    }
    --after;
    return block < after->second;
}

void DiskScanIndex::mark(BlockRuns& runs, std::uint64_t block) {
    if (isIn(runs, block)) {
        return;
    }
    std::uint64_t first = block;
    std::uint64_t limit = block + 1;
    auto next = runs.find(limit);
    if (next != runs.end()) {
        limit = next->second;
        runs.erase(next);
    }
    auto before = runs.lower_bound(block);
    if (before != runs.begin()) {
        --before;
        if (before->second == block) {
            first = before->first;
        }
    }
    runs[first] = limit;
}

void DiskScanIndex::forgetAll() {
    knownBlocks.clear();
    startsKnownBlocks.clear();
    headerOffsets.clear();
    blocksWithStartHeaders.clear();
    signatureSectors.clear();
    entryCount = 0;
    ++forgetCount;
}

void DiskScanIndex::scanRun(std::span<const std::byte> bytes, std::uint64_t runSector,
                            std::vector<std::uint32_t>& headers,
                            std::vector<std::uint64_t>& signatures) const {
    const std::size_t runByteOffset = (runSector % blockSectors) * sectorSize;
    constexpr std::size_t runBytes = runSectors * sectorSize;
    const auto addIfHeader = [&](std::size_t offset) {
        if (!mail::hasHeaderPatternAt(bytes, offset)) {
            return;
        }
        // The run is read with one sector past it, so the next sector is at hand too.
        const std::size_t sectorStart = offset / sectorSize * sectorSize;
        const bool incrediMail = mail::namesIncrediMail(bytes.subspan(sectorStart, 2 * sectorSize));
        headers.push_back(static_cast<std::uint32_t>(runByteOffset + offset) |
                          (incrediMail ? incrediMailFlag : 0));
    };
    // Patterns begin in the run's own bytes; the sector after it holds their ends.
    const std::size_t starts = std::min<std::size_t>(runBytes, bytes.size());
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t stretch = 0;
    for (; stretch + stretchBytes + stemLastIndex <= bytes.size() && stretch < starts;
         stretch += stretchBytes) {
        if (!mayBeginStemIn(text + stretch)) {
            continue;
        }
        for (std::size_t offset = stretch; offset < std::min(stretch + stretchBytes, starts);
             ++offset) {
            addIfHeader(offset);
        }
    }
    for (std::size_t offset = stretch; offset < starts; ++offset) {
        addIfHeader(offset);
    }
    for (std::uint64_t i = 0; i < runSectors; ++i) {
        if (mail::hasIndexSignatureAt(bytes, i * sectorSize)) {
            signatures.push_back(runSector + i);
        }
    }
}

std::span<const std::byte> DiskScanIndex::readBlock(std::uint64_t block) {
    const std::uint64_t firstSector = block * blockSectors;
    // The block is read with the sector after it, where a pattern that begins in its last
    // bytes ends; the stream has that sector at hand already for the next block. Made at the
    // first block read: a search that never carves needs none.
    std::span<const std::byte> bytes = stream.view(firstSector, blockSectors + tailSectors);
    if (bytes.empty()) {
        buffer.resize((blockSectors + tailSectors) * sectorSize);
        stream.read(firstSector, blockSectors + tailSectors, buffer.data());
        bytes = buffer;
    }
    ++blockReads;
    return bytes;
}

void DiskScanIndex::scanBlock(std::uint64_t block) {
    const std::span<const std::byte> bytes = readBlock(block);
    std::vector<std::uint32_t> headers;
    std::vector<std::uint64_t> signatures;
    scanRun(bytes, block * blockSectors, headers, signatures);
    remember(block, std::move(headers), signatures, true);
}

void DiskScanIndex::scanSectorStarts(std::uint64_t block) {
    const std::span<const std::byte> bytes = readBlock(block);
    std::vector<std::uint32_t> headers;
    std::vector<std::uint64_t> signatures;
    for (std::uint64_t i = 0; i < blockSectors; ++i) {
        const std::size_t offset = i * sectorSize;
        prefetchAhead(bytes, offset);
        if (mail::hasHeaderPatternAt(bytes, offset)) {
            const bool incrediMail = mail::namesIncrediMail(bytes.subspan(offset, 2 * sectorSize));
            headers.push_back(static_cast<std::uint32_t>(offset) |
                              (incrediMail ? incrediMailFlag : 0));
        }
        if (mail::hasIndexSignatureAt(bytes, offset)) {
            signatures.push_back(block * blockSectors + i);
        }
    }
    remember(block, std::move(headers), signatures, false);
}

void DiskScanIndex::remember(std::uint64_t block, std::vector<std::uint32_t> headers,
                             const std::vector<std::uint64_t>& signatures, bool isEveryOffset) {
    if (entryCount + headers.size() + signatures.size() > entryLimit) {
        forgetAll();
    }
    entryCount += headers.size() + signatures.size();
    if (std::any_of(headers.begin(), headers.end(), [](std::uint32_t stored) {
            return (stored & ~incrediMailFlag) % sectorSize == 0;
        })) {
        blocksWithStartHeaders.insert(block);
    }
    if (!headers.empty()) {
        headerOffsets[block] = std::move(headers);
    } else {
        headerOffsets.erase(block);
    }
    signatureSectors.insert(signatures.begin(), signatures.end());
    mark(startsKnownBlocks, block);
    if (isEveryOffset) {
        mark(knownBlocks, block);
    }
}

std::vector<DiskScanIndex::Header> DiskScanIndex::headersInBlock(std::uint64_t block) {
    if (block > lastBlock) {
        return {};
    }
    if (!isKnown(block)) {
        scanBlock(block);
    }
    std::vector<Header> headers;
    if (const auto found = headerOffsets.find(block); found != headerOffsets.end()) {
        headers.reserve(found->second.size());
        for (const std::uint32_t stored : found->second) {
            headers.push_back({block * blockBytes + (stored & ~incrediMailFlag),
                               (stored & incrediMailFlag) != 0});
        }
    }
    return headers;
}

std::vector<DiskScanIndex::Header> DiskScanIndex::sectorStartHeadersInBlock(std::uint64_t block) {
    if (block > lastBlock) {
        return {};
    }
    if (!isIn(startsKnownBlocks, block)) {
        scanSectorStarts(block);
    }
    std::vector<Header> headers;
    if (const auto found = headerOffsets.find(block); found != headerOffsets.end()) {
        for (const std::uint32_t stored : found->second) {
            const std::uint32_t offset = stored & ~incrediMailFlag;
            if (offset % sectorSize == 0) {
                headers.push_back({block * blockBytes + offset, (stored & incrediMailFlag) != 0});
            }
        }
    }
    return headers;
}

std::uint64_t DiskScanIndex::nextBlockToVisit(std::uint64_t block) const {
    auto run = startsKnownBlocks.upper_bound(block);
    if (run == startsKnownBlocks.begin()) {
        return block;
    }
    --run;
    if (block >= run->second) {
        return block; // not known
    }
    // Known runs are merged, so the block after this run is not known.
    const auto headers = blocksWithStartHeaders.lower_bound(block);
    if (headers != blocksWithStartHeaders.end() && *headers < run->second) {
        return *headers;
    }
    return run->second;
}

std::uint64_t DiskScanIndex::nextUnknownBlock(std::uint64_t block) const {
    auto run = knownBlocks.upper_bound(block);
    if (run == knownBlocks.begin()) {
        return block;
    }
    --run;
    // Known runs are merged, so the block after a run is not known.
    return block < run->second ? run->second : block;
}

std::optional<std::optional<std::uint64_t>>
DiskScanIndex::knownSignature(std::uint64_t firstSector, std::uint64_t limitSector) const {
    if (firstSector >= limitSector) {
        return std::optional<std::uint64_t>();
    }
    const std::uint64_t firstBlock = firstSector / blockSectors;
    const std::uint64_t endBlock = (limitSector - 1) / blockSectors + 1;
    auto range = startsKnownBlocks.upper_bound(firstBlock);
    if (range == startsKnownBlocks.begin()) {
        return std::nullopt;
    }
    --range;
    if (firstBlock >= range->second || endBlock > range->second) {
        return std::nullopt;
    }
    const auto signature = signatureSectors.lower_bound(firstSector);
    if (signature != signatureSectors.end() && *signature < limitSector) {
        return std::optional<std::uint64_t>(*signature);
    }
    return std::optional<std::uint64_t>();
}

} // namespace kelvane
