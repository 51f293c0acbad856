#include "raw/DiskScanIndex.h"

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
// A block is scanned in runs of this many sectors, which keeps the buffer small.
constexpr std::uint64_t runSectors = 16;
static_assert(DiskScanIndex::blockSectors % runSectors == 0);
constexpr char stemLetter = 'V';
constexpr std::ptrdiff_t stemLetterIndex = 5; // "MIME-Version"
static_assert(mail::headerPatternStem[stemLetterIndex] == stemLetter);
// Header offsets within a block are below 2^19; this bit of a stored offset holds the verdict.
constexpr std::uint32_t incrediMailFlag = std::uint32_t{1} << 31;
static_assert(blockBytes < incrediMailFlag);
constexpr std::uint64_t lastBlock =
    std::numeric_limits<std::uint64_t>::max() / DiskScanIndex::blockSectors - 1;

} // namespace

DiskScanIndex::DiskScanIndex(ZeroFillReader& reader, std::size_t entryLimit)
    : reader(reader), entryLimit(entryLimit) {
}

bool DiskScanIndex::isKnown(std::uint64_t block) const {
    auto after = knownBlocks.upper_bound(block);
    if (after == knownBlocks.begin()) {
        return false;
    }
    --after;
    return block < after->second;
}

void DiskScanIndex::markKnown(std::uint64_t block) {
    std::uint64_t first = block;
    std::uint64_t limit = block + 1;
    auto next = knownBlocks.find(limit);
    if (next != knownBlocks.end()) {
        limit = next->second;
        knownBlocks.erase(next);
    }
    auto before = knownBlocks.lower_bound(block);
    if (before != knownBlocks.begin()) {
        --before;
        if (before->second == block) {
            first = before->first;
        }
    }
    knownBlocks[first] = limit;
}

void DiskScanIndex::forgetAll() {
    knownBlocks.clear();
    headerOffsets.clear();
    signatureSectors.clear();
    entryCount = 0;
    ++forgetCount;
}

void DiskScanIndex::scanRun(std::uint64_t runSector, std::vector<std::uint32_t>& headers,
                            std::vector<std::uint64_t>& signatures) const {
    const std::span<const std::byte> bytes(buffer);
    const std::size_t runByteOffset = (runSector % blockSectors) * sectorSize;
    constexpr std::size_t runBytes = runSectors * sectorSize;
    // Every header pattern begins with "MIME-Version": look for its 'V', which is rare in
    // most data, with the fast byte search and compare around each hit.
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    const char* const textEnd = text + buffer.size();
    for (const char* at = text + stemLetterIndex; at < textEnd;) {
        const auto* letter = static_cast<const char*>(
            std::memchr(at, stemLetter, static_cast<std::size_t>(textEnd - at)));
        if (letter == nullptr || letter - stemLetterIndex >= text + runBytes) {
            break;
        }
        const auto offset = static_cast<std::size_t>(letter - stemLetterIndex - text);
        if (mail::hasHeaderPatternAt(bytes, offset)) {
            // The run is read with one sector past it, so the next sector is at hand too.
            const std::size_t sectorStart = offset / sectorSize * sectorSize;
            const bool incrediMail =
                mail::namesIncrediMail(bytes.subspan(sectorStart, 2 * sectorSize));
            headers.push_back(static_cast<std::uint32_t>(runByteOffset + offset) |
                              (incrediMail ? incrediMailFlag : 0));
        }
        at = letter + 1;
    }
    for (std::uint64_t i = 0; i < runSectors; ++i) {
        if (mail::hasIndexSignatureAt(bytes, i * sectorSize)) {
            signatures.push_back(runSector + i);
        }
    }
}

void DiskScanIndex::scanBlock(std::uint64_t block) {
    const std::uint64_t firstSector = block * blockSectors;
    // A block is read a run at a time, with the sector after the run at hand; a later run
    // begins with that sector, so every sector is read once. Made at the first block read: a
    // search that never carves needs none.
    constexpr std::size_t tailBytes = tailSectors * sectorSize;
    buffer.resize(runSectors * sectorSize + tailBytes);
    reader.read(firstSector, runSectors + tailSectors, buffer.data());
    std::vector<std::uint32_t> headers;
    std::vector<std::uint64_t> signatures;
    for (std::uint64_t run = 0; run < blockSectors; run += runSectors) {
        if (reader.isPastDisk(firstSector + run)) {
            break; // zeros from here on hold no header and no signature
        }
        if (run != 0) {
            std::memmove(buffer.data(), buffer.data() + runSectors * sectorSize, tailBytes);
            reader.read(firstSector + run + tailSectors, runSectors, buffer.data() + tailBytes);
        }
        scanRun(firstSector + run, headers, signatures);
    }
    ++blockReads;

    if (entryCount + headers.size() + signatures.size() > entryLimit) {
        forgetAll();
    }
    entryCount += headers.size() + signatures.size();
    if (!headers.empty()) {
        headerOffsets[block] = std::move(headers);
    }
    signatureSectors.insert(signatures.begin(), signatures.end());
    markKnown(block);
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

std::uint64_t DiskScanIndex::nextBlockToVisit(std::uint64_t block) const {
    auto run = knownBlocks.upper_bound(block);
    if (run == knownBlocks.begin()) {
        return block;
    }
    --run;
    if (block >= run->second) {
        return block; // not known
    }
    // Known runs are merged, so the block after this run is not known.
    const auto headers = headerOffsets.lower_bound(block);
    if (headers != headerOffsets.end() && headers->first < run->second) {
        return headers->first;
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
    auto range = knownBlocks.upper_bound(firstBlock);
    if (range == knownBlocks.begin()) {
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
