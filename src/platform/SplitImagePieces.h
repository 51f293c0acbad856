// The pieces of a split raw image, found beside its first piece by name ("disk.001",
// "disk.002", ... or "disk_001", ...), as the image layer joins them: one after the other until
// the first piece that is missing. Where they stop early, the image is read only up to there:
// a missing piece while a later one lies beside it, or a piece before the last that is shorter
// than the first (the pieces after it would land at the wrong places), is its limit.
#pragma once

#include "platform/ImageLimit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvane {

// More pieces than this are not looked for.
inline constexpr std::uint32_t maxSplitPieces = 100000;

// True for the name of a split image's first piece: it ends in ".001" or "_001".
bool isFirstSplitPieceName(const std::filesystem::path& file);

// The n-th piece's path (n from 1), beside the first piece.
std::filesystem::path splitPiecePath(const std::filesystem::path& firstPiece, std::uint32_t n);

struct SplitImagePieces {
    std::vector<std::uint64_t> pieceBytes; // the sizes of the pieces found, from the first
    std::uint64_t readBytes = 0;           // the media read: up to the limit, when there is one
    std::optional<ImageLimit> limit;
};

// The pieces that lie beside `firstPiece` and how far they can be read.
SplitImagePieces splitImagePieces(const std::filesystem::path& firstPiece);

// True when some piece after the first lies beside it (the second, or a later one when the
// second is missing).
bool hasLaterSplitPiece(const std::filesystem::path& firstPiece);

} // namespace kelvane
