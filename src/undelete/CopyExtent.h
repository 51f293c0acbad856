// How much of a found file to copy. A file's metadata may be damaged or crafted: an inode
// that claims a terabyte, a sparse "*.imm" that maps nothing. The copy takes what the file's
// mapped blocks hold; unmapped or sparse ranges (a file system keeps blocks of zeros as
// holes) come back as zeros, but no more of them than the file's mapped bytes and a margin,
// and nothing past what a file of its kind can be (a message file holds at most its index's
// count of mails of at most `mail::maxMessageLength` bytes each) or past its volume.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvane {

// A piece of the file's content, in bytes of the file.
struct ContentRun {
    std::uint64_t fileOffset = 0;
    std::uint64_t byteCount = 0;
    bool isMapped = true; // false: sparse, or its blocks are no longer known
};

// Where the run list ends, holes included: past it the file system names no block at all.
std::uint64_t runListEnd(const std::vector<ContentRun>& runs);

// Zeros written for unmapped ranges, beyond as many as the file has mapped bytes.
inline constexpr std::uint64_t maxUnmappedBytes = 1ULL << 20;

enum class CopyCut {
    None,            // the whole size is copied
    BeyondKind,      // the size is more than a file of its kind can be
    BeyondVolume,    // the size is more than the volume holding it
    UnmappedTail,    // the unmapped end passes the zeros allowed
    TooMuchUnmapped, // the unmapped ranges between mapped ones pass the zeros allowed
};

struct CopyPlan {
    std::uint64_t copyBytes = 0; // from offset 0
    CopyCut cut = CopyCut::None;
    std::uint64_t mappedBytes = 0; // of the bound the kind and the volume set
};

// `runs` in ascending file order (a resident file passes one mapped run of its size, or
// none with `fullyMapped`); `kindLimit`: the most a file of its kind can hold, when known.
CopyPlan planCopy(std::uint64_t claimedSize, const std::vector<ContentRun>& runs, bool fullyMapped,
                  std::uint64_t volumeBytes, std::optional<std::uint64_t> kindLimit);

} // namespace kelvane
