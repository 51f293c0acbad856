// How much of a found file to copy. A file's metadata may be damaged or crafted: an inode
// that claims a terabyte, a sparse "*.imm" that maps nothing. The copy takes what the file's
// mapped blocks hold; unmapped or sparse ranges come back as zeros only between mapped ones
// and only up to a bound, never past the last mapped byte, and never past what a file of its
// kind can be (a message file holds at most its index's count of mails of at most
// `mail::maxMessageLength` bytes each) or past the volume holding it.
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

// Zeros written for unmapped ranges between mapped ones, at most, per file.
inline constexpr std::uint64_t maxUnmappedBytes = 16ULL << 20;

enum class CopyCut {
    None,            // the whole size is copied
    BeyondKind,      // the size is more than a file of its kind can be
    BeyondVolume,    // the size is more than the volume holding it
    UnmappedTail,    // the content past the last mapped byte is not known
    TooMuchUnmapped, // the unmapped ranges between mapped ones pass maxUnmappedBytes
};

struct CopyPlan {
    std::uint64_t copyBytes = 0; // from offset 0
    CopyCut cut = CopyCut::None;
};

// `runs` in ascending file order (a resident file passes one mapped run of its size, or
// none with `fullyMapped`); `kindLimit`: the most a file of its kind can hold, when known.
CopyPlan planCopy(std::uint64_t claimedSize, const std::vector<ContentRun>& runs, bool fullyMapped,
                  std::uint64_t volumeBytes, std::optional<std::uint64_t> kindLimit);

} // namespace kelvane
