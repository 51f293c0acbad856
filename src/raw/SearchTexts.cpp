/*
 * Turns a search's typed reports into display texts and passes them to a view. The free functions
 * make the texts and hold no state; SearchViewTexts calls the matching one for each report and
 * hands on the result.
 */
#include "raw/SearchTexts.h"

#include "raw/SearchProgress.h"

namespace kelvane {

std::string searchStatusText(const SearchStatus& status) {
    switch (status.activity) {
    case SearchActivity::SearchingIndex:
        return "Searching .IMH File...";
    case SearchActivity::SearchingData:
        return "Searching data from sector : " + std::to_string(status.recordSector);
    case SearchActivity::SavingMail:
        return "Saving data at " + status.outputPath.string() + ". Please Wait...";
    case SearchActivity::SearchingAddressBooks:
        return "Searching Address Book...";
    case SearchActivity::SearchingRecords:
        return "Searching Records...";
    }
    // The switch has no default, so a compiler can warn when a new activity lacks a text.
    return {};
}

std::string searchSectorText(const ScanPosition& position) {
    return std::to_string(position.sector) + " / " + std::to_string(position.boundSector);
}

// Sector 500 of bound 2000 gives 25; a bound of 0 gives 0, and a sector past the bound gives 100.
int searchProgressPercent(const ScanPosition& position) {
    return progressPercent(position.sector, position.boundSector);
}

std::optional<std::string> foundOffsetText(const CarvedFile& file) {
    // The list holds mail offsets only, so an address book listing adds no item.
    if (file.kind != CarvedKind::Mail) {
        return std::nullopt;
    }
    return std::to_string(file.byteOffset);
}

std::string filesCountText(int count) {
    return std::to_string(count);
}

void SearchViewTexts::statusChanged(const SearchStatus& status) {
    view.setStatusText(searchStatusText(status));
}

void SearchViewTexts::progressed(const ScanPosition& position) {
    view.setSectorText(searchSectorText(position));
    view.setProgress(searchProgressPercent(position));
}

void SearchViewTexts::fileCarved(const CarvedFile& file) {
    // Each new item goes on top, which keeps the newest mail first.
    if (const std::optional<std::string> text = foundOffsetText(file)) {
        view.insertFoundOffsetAtTop(*text);
    }
}

void SearchViewTexts::filesCounted(int count) {
    view.setCountText(filesCountText(count));
}

} // namespace kelvane
