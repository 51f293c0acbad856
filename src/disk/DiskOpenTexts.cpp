/*
 * Turns the outcome of opening a disk or an image into sentences, which it returns without showing
 * them. The two sector-library states of an opened disk go through the same function that words a
 * failed library load, so both routes read alike. An image's limit is worded apart from its open
 * state.
 */
#include "disk/DiskOpenTexts.h"

namespace kelvane {

std::string_view sectorLibraryProblemText(BiosSectorLibrary::LoadResult loaded) {
    // Every result but LibraryMissing gets the export text, Loaded included, so call this only
    // after a load has failed.
    return loaded == BiosSectorLibrary::LoadResult::LibraryMissing
               ? "sect32.dll not found"
               : "Readsect32 function not found";
}

std::string diskOpenProblemText(const OpenedDisk& opened) {
    switch (opened.state) {
    case DiskOpenState::Open:
        return {};
    case DiskOpenState::NotPresent:
        return "disk " + std::to_string(opened.diskNumber) + " is not present";
    case DiskOpenState::Unreadable:
        return "cannot read " + opened.file.string() + ": " + opened.reason;
    case DiskOpenState::SectorLibraryMissing:
        return std::string(sectorLibraryProblemText(BiosSectorLibrary::LoadResult::LibraryMissing));
    case DiskOpenState::SectorExportMissing:
        return std::string(sectorLibraryProblemText(BiosSectorLibrary::LoadResult::ExportMissing));
    }
    // Reached only by a value that is no enumerator; with no default label, a compiler can still
    // warn about an unhandled state.
    return {};
}

std::string imageLimitText(const ImageLimit& limit, ImageFormat format) {
    const std::string read = std::to_string(limit.readBytes) + " bytes";
    switch (limit.kind) {
    case ImageLimit::Kind::ClaimsMoreThanItHolds:
        return "the " + std::string(imageFormatName(format)) + " image claims " +
               std::to_string(limit.claimedBytes) +
               " bytes, more than it can hold; it is read as its first " + read;
    case ImageLimit::Kind::PieceMissing:
        return "piece " + limit.piece + " of the split image is missing while " + limit.laterPiece +
               " is there; the image is read up to the piece before it (" + read + ")";
    case ImageLimit::Kind::PieceShort:
        return "piece " + limit.piece + " of the split image is shorter than the first (" +
               std::to_string(limit.pieceBytes) + " of " + std::to_string(limit.firstPieceBytes) +
               " bytes); the image is read up to its end (" + read + ")";
    }
    return {};
}

} // namespace kelvane
