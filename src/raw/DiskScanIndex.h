// What the mail carver has learnt from the disk blocks it has read: where a message header
// pattern begins (at any offset) and which sectors begin with the index signature. The carving
// passes of every later record and the batch scan over the same sectors then answer from here
// instead of reading the sectors again, so a gap between an index and its messages is read
// once. It is a cache: when it grows past its limit it forgets everything and blocks are read
// again, which changes the cost and never the answers.
#pragma once

#include "disk/ZeroFillReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kelvane {

class DiskScanIndex {
public:
    static constexpr std::uint64_t blockSectors = 1024;
    // Header and signature positions kept before the index forgets (about 40 MiB at most).
    static constexpr std::size_t defaultEntryLimit = std::size_t{1} << 20;

    explicit DiskScanIndex(ZeroFillReader& reader, std::size_t entryLimit = defaultEntryLimit);

    struct Header {
        std::uint64_t offset; // absolute byte offset
        // The text of the header's sector and the next, up to the first zero byte, names the
        // IncrediMail client (mail::namesIncrediMail): what a later record's message is taken by.
        bool namesIncrediMail;
    };
    // The header patterns that begin in the block (blockSectors sectors from block ×
    // blockSectors), ascending; reads the block when it is not known.
    std::vector<Header> headersInBlock(std::uint64_t block);

    // When every sector of [firstSector, limitSector) lies in known blocks: the first of them
    // that begins with the index signature, or 0 signatures as an empty optional inside.
    // Nothing when some block is not known.
    std::optional<std::optional<std::uint64_t>> knownSignature(std::uint64_t firstSector,
                                                               std::uint64_t limitSector) const;

    // The first block from `block` on that is not known yet or holds a header pattern: the
    // known blocks before it hold nothing a carving pass looks for.
    std::uint64_t nextBlockToVisit(std::uint64_t block) const;

    // The first block from `block` on that is not known yet.
    std::uint64_t nextUnknownBlock(std::uint64_t block) const;
    bool isKnownBlock(std::uint64_t block) const { return isKnown(block); }
    // Moves on each time the index forgets what it knew.
    std::size_t generation() const { return forgetCount; }

    std::size_t blocksRead() const { return blockReads; }

private:
    void scanBlock(std::uint64_t block);
    // Adds the headers and signatures of the run in the buffer, which starts at `runSector`.
    void scanRun(std::uint64_t runSector, std::vector<std::uint32_t>& headers,
                 std::vector<std::uint64_t>& signatures) const;
    bool isKnown(std::uint64_t block) const;
    void markKnown(std::uint64_t block);
    void forgetAll();

    ZeroFillReader& reader;
    std::size_t entryLimit;
    std::size_t entryCount = 0;
    std::size_t blockReads = 0;
    std::size_t forgetCount = 0;
    std::map<std::uint64_t, std::uint64_t> knownBlocks; // first block -> limit block, merged
    std::map<std::uint64_t, std::vector<std::uint32_t>> headerOffsets; // block -> byte offsets
    std::set<std::uint64_t> signatureSectors;
    std::vector<std::byte> buffer;
};

} // namespace kelvane
