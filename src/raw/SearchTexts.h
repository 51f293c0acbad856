// The texts of a raw search: the status lines, the "<sector> / <bound>" text, the progress
// position, the count and the found-offset list, made from the search's typed reports. Every
// front end shows a search through SearchViewTexts, so the texts are the same everywhere.
#pragma once

#include "raw/SearchObserver.h"
#include "raw/SearchView.h"

#include <optional>
#include <string>

namespace kelvane {

std::string searchStatusText(const SearchStatus& status);
std::string searchSectorText(const ScanPosition& position);
// 0 to 100.
int searchProgressPercent(const ScanPosition& position);
// The found-offset list's item for a file, or nothing for a file the list does not show.
std::optional<std::string> foundOffsetText(const CarvedFile& file);
std::string filesCountText(int count);

// Shows a search's reports in a SearchView.
class SearchViewTexts : public SearchObserver {
public:
    explicit SearchViewTexts(SearchView& view) : view(view) {}

    void statusChanged(const SearchStatus& status) override;
    void progressed(const ScanPosition& position) override;
    void fileCarved(const CarvedFile& file) override;
    void filesCounted(int count) override;

private:
    SearchView& view;
};

} // namespace kelvane
