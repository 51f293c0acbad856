// How much of a found file is copied, from its claimed size and the runs its metadata maps.
#include "undelete/CopyExtent.h"

#include "undelete/FoundFile.h"
#include "undelete/UndeleteTexts.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

constexpr std::uint64_t terabyte = 1ULL << 40;
// At 1 GiB the volume is smaller than the terabyte claims, yet larger than the half-gigabyte hole,
// so the row with that hole has to be cut by the limit on unmapped bytes and not by the volume's
// size.
constexpr std::uint64_t volume = 1ULL << 30;

TEST(CopyExtent, copiesWhatIsMappedAndBoundsEverythingElse) {
    // Each run is an offset, a length and whether blocks back it; a run marked false is a hole and
    // counts as unmapped. An empty `kindLimit` means the file's kind sets no bound.
    struct Row {
        const char* name;
        std::uint64_t claimed;
        std::vector<ContentRun> runs;
        bool fullyMapped;
        std::optional<std::uint64_t> kindLimit;
        CopyPlan expected;
    };
    // The expected sizes allow unmapped bytes up to `maxUnmappedBytes` plus the bytes that blocks
    // back. The forged size gets 4096 mapped + 4096 + `maxUnmappedBytes`; the half-gigabyte hole
    // has 8192 mapped in all, so the copy stops 8192 + `maxUnmappedBytes` into the hole that
    // starts at 4096. The cut is `UnmappedTail` when no block follows and `TooMuchUnmapped` when
    // one does. In the last row 4096 + UINT64_MAX would wrap to 4095, an end before the run's own
    // start.
    const std::vector<Row> rows = {
        {"a whole file", 5000, {{0, 8192, true}}, false, {}, {5000, CopyCut::None}},
        {"a resident file", 700, {}, true, {}, {700, CopyCut::None}},
        {"a forged size past its blocks",
         terabyte,
         {{0, 4096, true}},
         false,
         {},
         {8192 + maxUnmappedBytes, CopyCut::UnmappedTail}},
        {"a sparse file",
         2ULL << 30,
         {{0, 2ULL << 30, false}},
         false,
         {},
         {maxUnmappedBytes, CopyCut::UnmappedTail}},
        {"a tail of zero blocks kept as a hole",
         100000,
         {{0, 4096, true}, {4096, 200000, false}},
         false,
         {},
         {100000, CopyCut::None}},
        {"a small hole between blocks",
         12288,
         {{0, 4096, true}, {4096, 4096, false}, {8192, 4096, true}},
         false,
         {},
         {12288, CopyCut::None}},
        {"a hole of half a gigabyte between blocks",
         (1ULL << 29) + 4096,
         {{0, 4096, true}, {1ULL << 29, 4096, true}},
         false,
         {},
         {12288 + maxUnmappedBytes, CopyCut::TooMuchUnmapped}},
        {"more than the index's mails can hold",
         900000,
         {{0, 901120, true}},
         false,
         512000,
         {512000, CopyCut::BeyondKind}},
        {"more than the volume", terabyte, {}, true, {}, {volume, CopyCut::BeyondVolume}},
        {"a run whose end would wrap",
         terabyte,
         {{4096, UINT64_MAX, true}},
         false,
         {},
         {volume, CopyCut::BeyondVolume}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CopyPlan plan =
            planCopy(row.claimed, row.runs, row.fullyMapped, volume, row.kindLimit);
        EXPECT_EQ(plan.copyBytes, row.expected.copyBytes);
        EXPECT_EQ(plan.cut, row.expected.cut);
    }
}

// A copy whose doubt is only which blocks are its own: a part outside those blocks is proven,
// anything touching one, past what was written, or in a copy whose doubt is not known is not.
TEST(ProvenBytes, aPartIsProvenOnlyOutsideTheDoubtfulBlocksOfWhatWasWritten) {
    FoundFile copy;
    copy.state = FileState::Damaged;
    copy.problem.kind = FileProblemKind::BlocksTaken;
    copy.bytesWritten = 20000;
    // Ranges are half-open: byte 8192 is already outside the first one.
    copy.doubtfulBytes = std::vector<CopyBytes>{{4096, 8192}, {12288, 16384}};
    // The failed record lies between the two doubtful blocks, so a part there can be refused for
    // the record alone.
    copy.recordFaults = {{{FileProblemKind::NoHeaderLine, 3, 9000, 0, 0, {}}, {9000, 10000}}};
    struct Row {
        const char* name;
        std::uint64_t first;
        std::uint64_t count;
        bool proven;
    };
    // The edges are exact: 100 + 3997 ends at 4097 and takes in byte 4096, while 16384 + 3616 ends
    // at 20000, just what was written. 8192 + 4096 stops right before the second doubtful block,
    // so only the record at 9000 refuses it. The wrapping count would end at 16383 and seem to lie
    // within the copy.
    const std::vector<Row> rows = {
        {"before the first doubtful block", 0, 4096, true},
        {"its last byte in a doubtful block", 100, 3997, false},
        {"between two doubtful blocks", 8192, 800, true},
        {"in a record that failed its check", 8192, 4096, false},
        {"across a doubtful block", 8000, 5000, false},
        {"after the last doubtful block, to the end written", 16384, 3616, true},
        {"past the end written", 16384, 3617, false},
        {"a count that would wrap", 16384, UINT64_MAX, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(bytesProven(copy, row.first, row.count), row.proven) << row.name;
    }
    // An absent list means the doubt is unknown, unlike an empty one. The same 4096 bytes were
    // proven in the first row, so only this reset changes the answer.
    copy.doubtfulBytes.reset();
    EXPECT_FALSE(bytesProven(copy, 0, 4096)) << "a copy whose doubt is not known proves nothing";
}

// A part of a damaged copy names only what touches it, unreadable sectors first: a bad sector
// of a block it shares but does not lie in is not its own.
TEST(OwnBytes, aPartCountsOnlyTheBadSectorsBlocksAndRecordsItMeets) {
    FoundFile copy;
    copy.blockBytes = 4096;
    // The first range holds two sectors of 512 bytes, the second two blocks of `blockBytes`; the
    // problem text counts those units, not ranges.
    copy.badBytes = {{{4608, 5632}, BadBytesKind::UnreadableSector},
                     {{8192, 16384}, BadBytesKind::TakenBlock},
                     {{20480, 20992}, BadBytesKind::UnreadableSector}};
    copy.recordFaults = {{{FileProblemKind::NoHeaderLine, 7, 30000, 0, 0, {}}, {30000, 31000}}};
    struct Row {
        const char* name;
        std::uint64_t first;
        std::uint64_t count;
        std::string problem;
    };
    // 5200 to 5300 meets only the sector at 5120, and 8191 to 16385 reaches one byte past both
    // taken blocks on either side. 8000 to 21000 meets both blocks and the sector at 20480, but
    // names just the sector.
    const std::vector<Row> rows = {
        {"in the block of a bad sector, not in it", 4096, 512, ""},
        {"one of two bad sectors", 5200, 100, "1 unreadable sector(s) came back as zeros"},
        {"both", 4600, 2000, "2 unreadable sector(s) came back as zeros"},
        {"one taken block", 9000, 100, "1 of its blocks belong to other files now"},
        {"both taken blocks", 8191, 8194, "2 of its blocks belong to other files now"},
        {"taken blocks and a bad sector", 8000, 13000, "1 unreadable sector(s) came back as zeros"},
        {"the record that failed", 30999, 10, "record 7: no header line at byte 30000"},
        {"after it", 31000, 100, ""},
        {"a count that would wrap", 31000, UINT64_MAX, ""},
    };
    for (const Row& row : rows) {
        const std::optional<FileProblem> problem = ownBytesProblem(copy, row.first, row.count);
        // No problem compares as an empty text.
        EXPECT_EQ(problem ? fileProblemText(*problem) : "", row.problem) << row.name;
    }
}

} // namespace
} // namespace kelvane
