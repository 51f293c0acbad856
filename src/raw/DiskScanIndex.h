// What the mail carver has learnt from the disk blocks it has read: where a message header
// pattern begins and which sectors begin with the index signature. A block is learnt at one of
// two depths: its sector starts only (what a pass at offset 0 and the batch scan look at: one
// test a sector), or every offset (what a pass at another offset needs: every byte). The
// carving passes of every later record and the batch scan over the same sectors then answer
// from here instead of reading the sectors again, so a gap between an index and its messages
// is read once. It is a cache: when it grows past its limit it forgets everything and blocks
// are read again, which changes the cost and never the answers.
#pragma once

#include "disk/ReadAheadStream.h"
#include "disk/ZeroFillReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kelvane {

class DiskScanIndex {
public:
    static constexpr std::uint64_t blockSectors = 1024;
    // Header and signature positions kept before the index forgets (about 40 MiB at most).
    static constexpr std::size_t defaultEntryLimit = std::size_t{1} << 20;

    explicit DiskScanIndex(ZeroFillReader& reader, std::size_t entryLimit = defaultEntryLimit);

    // Shows every run the index reads to `watcher`; set before the first question.
    void watchRuns(ReadAheadStream::RunWatcher watcher) { stream.watchRuns(std::move(watcher)); }

    struct Header {
        std::uint64_t offset; // absolute byte offset
        // The text of the header's sector and the next, up to the first zero byte, names the
        // IncrediMail client (mail::namesIncrediMail): what a later record's message is taken by.
        bool namesIncrediMail;
    };
    // The header patterns that begin in the block (blockSectors sectors from block ×
    // blockSectors), ascending; reads the block when it is not known at every offset.
    std::vector<Header> headersInBlock(std::uint64_t block);
    // The header patterns that begin a sector of the block, ascending; reads the block when
    // its sector starts are not known.
    std::vector<Header> sectorStartHeadersInBlock(std::uint64_t block);

    // When every sector of [firstSector, limitSector) lies in blocks whose sector starts are
    // known: the first of them that begins with the index signature, or 0 signatures as an
    // empty optional inside. Nothing when some block is not known.
    std::optional<std::optional<std::uint64_t>> knownSignature(std::uint64_t firstSector,
                                                               std::uint64_t limitSector) const;

    // The first block from `block` on whose sector starts are not known yet or hold a header
    // pattern: the blocks before it hold nothing a pass at offset 0 looks for.
    std::uint64_t nextBlockToVisit(std::uint64_t block) const;

    // The first block from `block` on that is not known yet.
    std::uint64_t nextUnknownBlock(std::uint64_t block) const;
    bool isKnownBlock(std::uint64_t block) const { return isKnown(block); }
    // Moves on each time the index forgets what it knew.
    std::size_t generation() const { return forgetCount; }

    std::size_t blocksRead() const { return blockReads; }

private:
    // Known blocks, as merged runs: first block -> limit block.
    using BlockRuns = std::map<std::uint64_t, std::uint64_t>;

    void scanBlock(std::uint64_t block);
    void scanSectorStarts(std::uint64_t block);
    // The block's bytes and the sector after it.
    std::span<const std::byte> readBlock(std::uint64_t block);
    void remember(std::uint64_t block, std::vector<std::uint32_t> headers,
                  const std::vector<std::uint64_t>& signatures, bool isEveryOffset);
    // Adds the headers and signatures of the run in `bytes`, which starts at `runSector`.
    void scanRun(std::span<const std::byte> bytes, std::uint64_t runSector,
                 std::vector<std::uint32_t>& headers, std::vector<std::uint64_t>& signatures) const;
    bool isKnown(std::uint64_t block) const { return isIn(knownBlocks, block); }
    static bool isIn(const BlockRuns& runs, std::uint64_t block);
    static void mark(BlockRuns& runs, std::uint64_t block);
    void forgetAll();

    // The carver's passes move forward through the disk: their blocks are read ahead.
    ReadAheadStream stream;
    std::size_t entryLimit;
    std::size_t entryCount = 0;
    std::size_t blockReads = 0;
    std::size_t forgetCount = 0;
    BlockRuns knownBlocks;       // every offset known
    BlockRuns startsKnownBlocks; // sector starts known (every block known at every offset too)
    // Block -> byte offsets of its headers: all of them in a block known at every offset, those
    // at sector starts in one known at its sector starts only.
    std::map<std::uint64_t, std::vector<std::uint32_t>> headerOffsets;
    std::set<std::uint64_t> blocksWithStartHeaders;
    std::set<std::uint64_t> signatureSectors;
    std::vector<std::byte> buffer;
};

} // namespace kelvane
