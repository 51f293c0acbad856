// Where an image's media cannot be read as far as the image says: the size its headers state is
// more than its file can hold, or a split image's pieces stop early. The media is then read up
// to `readBytes` and no further, and the front ends name the limit in a note.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

struct ImageLimit {
    enum class Kind {
        ClaimsMoreThanItHolds, // the size stated is more than the format or its block table holds
        PieceMissing,          // a piece of a split image is missing while a later one is there
        PieceShort,            // a piece before the last is shorter than the first
    };
    Kind kind = Kind::ClaimsMoreThanItHolds;
    std::uint64_t readBytes = 0;       // the media is read up to here
    std::uint64_t claimedBytes = 0;    // ClaimsMoreThanItHolds: the size the image states
    std::string piece;                 // PieceMissing, PieceShort: the piece's file name
    std::string laterPiece;            // PieceMissing: a piece after it that is there
    std::uint64_t pieceBytes = 0;      // PieceShort: its size
    std::uint64_t firstPieceBytes = 0; // PieceShort: the size of the first piece

    bool operator==(const ImageLimit&) const = default;
};

} // namespace kelvane
