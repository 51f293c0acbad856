#include "disk/DiskOpenTexts.h"

namespace kelvane {

std::string_view sectorLibraryProblemText(BiosSectorLibrary::LoadResult loaded) {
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
    return {};
}

} // namespace kelvane
