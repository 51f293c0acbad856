/*
 * Works out how far a split raw image can be read from the pieces beside its first one.
 * splitImagePieces builds names upward from 1 and gathers sizes until a piece is missing, then
 * looks for a short piece, and only after that for a gap, by scanning the folder for a higher
 * number. The caller must pass a name that ends in a three-digit counter: the other names are
 * built from the part before it, and the counter is not checked here.
 */
#include "platform/SplitImagePieces.h"

#include <algorithm>
#include <cstdio>

namespace kelvane {

namespace {

constexpr std::size_t counterDigits = 3; // "001"; a piece past 999 takes more digits

// The name before the counter: "disk." of "disk.001".
std::string namePrefix(const std::filesystem::path& firstPiece) {
    const std::string name = firstPiece.filename().string();
    return name.substr(0, name.size() - counterDigits);
}

// The number of the piece `name` names after `prefix`, when it is one.
std::optional<std::uint32_t> pieceNumber(const std::string& name, const std::string& prefix) {
    // Three to six digits are taken, so the number stays at or below 999999 and cannot overflow.
    // After the prefix "disk.", "1000" gives 1000, while "01" and "001.txt" give nothing.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + counterDigits ||
        name.size() > prefix.size() + 6) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    return number;
}

// The lowest-numbered piece after `after` that lies beside the first piece, by a look at its
// folder: a gap in the pieces is then told from their end.
std::optional<std::uint32_t> nextPieceAfter(const std::filesystem::path& firstPiece,
                                            std::uint32_t after) {
    const std::string prefix = namePrefix(firstPiece);
    std::optional<std::uint32_t> next;
    std::error_code error;
    const std::filesystem::path folder =
        firstPiece.has_parent_path() ? firstPiece.parent_path() : std::filesystem::path(".");
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<std::uint32_t> number = pieceNumber(name, prefix);
        // Only the name the image layer would look for: "disk.0003" is not piece 3.
        if (number && *number > after && *number <= maxSplitPieces &&
            splitPiecePath(firstPiece, *number).filename() == name &&
            std::filesystem::is_regular_file(it->path(), error)) {
            // Folder entries come in no fixed order, so each match is weighed against the lowest
            // so far.
            next = std::min(next.value_or(*number), *number);
        }
    }
    return next;
}

} // namespace

bool isFirstSplitPieceName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // At least one character must stand before the separator: a file named just ".001" is refused.
    return name.size() > 4 && (name.ends_with(".001") || name.ends_with("_001"));
}

std::filesystem::path splitPiecePath(const std::filesystem::path& firstPiece, std::uint32_t n) {
    char counter[16];
    // The width is a minimum: 2 gives "002" and 1000 gives "1000".
    std::snprintf(counter, sizeof counter, "%03u", n);
    return firstPiece.parent_path() / (namePrefix(firstPiece) + counter);
}

SplitImagePieces splitImagePieces(const std::filesystem::path& firstPiece) {
    SplitImagePieces pieces;
    std::error_code error;
    for (std::uint32_t n = 1; n <= maxSplitPieces; ++n) {
        const std::filesystem::path piece = splitPiecePath(firstPiece, n);
        if (!std::filesystem::is_regular_file(piece, error)) {
            break;
        }
        const std::uintmax_t bytes = std::filesystem::file_size(piece, error);
        if (error) {
            break;
        }
        pieces.pieceBytes.push_back(bytes);
    }
    const std::vector<std::uint64_t>& sizes = pieces.pieceBytes;
    // Sizes 100, 100, 60, 100 stop at the third piece with readBytes 260: the short piece itself
    // still counts, and pieceBytes keeps all four sizes. A piece longer than the first does not
    // stop the sum.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        pieces.readBytes += sizes[i];
        // The last piece may be shorter: the image ends in it.
        if (i + 1 < sizes.size() && sizes[i] < sizes.front()) {
            ImageLimit limit;
            limit.kind = ImageLimit::Kind::PieceShort;
            limit.readBytes = pieces.readBytes;
            limit.piece =
                splitPiecePath(firstPiece, static_cast<std::uint32_t>(i + 1)).filename().string();
            limit.pieceBytes = sizes[i];
            limit.firstPieceBytes = sizes.front();
            pieces.limit = limit;
            return pieces;
        }
    }
    const auto missing = static_cast<std::uint32_t>(sizes.size() + 1);
    if (sizes.empty() || missing > maxSplitPieces) {
        return pieces;
    }
    // With pieces 1 to 3 and 5 present, missing is 4 and later is 5, and the limit names both.
    // With nothing beyond the gap, the image simply ends at piece 3 and has no limit.
    if (const std::optional<std::uint32_t> later = nextPieceAfter(firstPiece, missing)) {
        ImageLimit limit;
        limit.kind = ImageLimit::Kind::PieceMissing;
        limit.readBytes = pieces.readBytes;
        limit.piece = splitPiecePath(firstPiece, missing).filename().string();
        limit.laterPiece = splitPiecePath(firstPiece, *later).filename().string();
        pieces.limit = limit;
    }
    return pieces;
}

bool hasLaterSplitPiece(const std::filesystem::path& firstPiece) {
    std::error_code error;
    // The second piece is tried by name first, so the folder is scanned only when it is absent.
    return std::filesystem::is_regular_file(splitPiecePath(firstPiece, 2), error) ||
           nextPieceAfter(firstPiece, 2).has_value();
}

} // namespace kelvane
