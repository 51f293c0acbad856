// What a search view shows for a search's position reports and files: the sector text, the
// progress position (bounded, and 0 for an empty bound) and which files enter the found list.
#include "raw/SearchTexts.h"

#include "raw/MemorySearchView.h"

#include <gtest/gtest.h>
#include <limits>

namespace kelvane {
namespace {

TEST(SearchTexts, showAPositionAsItsSectorTextAndPercent) {
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    struct Row {
        const char* name;
        ScanPosition position;
        std::string sectorText;
        int percent;
    };
    const Row rows[] = {
        {"start", {0, 15999}, "0 / 15999", 0},
        {"half way", {8000, 16000}, "8000 / 16000", 50},
        {"an empty bound", {5, 0}, "5 / 0", 0},
        {"past the bound", {300, 200}, "300 / 200", 100},
        {"sectors too large to multiply by 100",
         {huge / 2, huge},
         std::to_string(huge / 2) + " / " + std::to_string(huge),
         49},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemorySearchView view;
        SearchViewTexts texts(view);
        texts.progressed(row.position);
        EXPECT_EQ(view.snapshot().sectorText, row.sectorText);
        EXPECT_EQ(view.snapshot().progress, row.percent);
    }
}

TEST(SearchTexts, listOnlyMailOffsetsAndCountEveryFile) {
    MemorySearchView view;
    SearchViewTexts texts(view);
    texts.fileCarved({CarvedKind::Mail, 0, 153600, 900, "eml0.eml", {}});
    texts.fileCarved({CarvedKind::ContactListing, 0, 512, 4000, "KVAddBook0.txt", {}});
    texts.fileCarved({CarvedKind::Mail, 1, 154500, 700, "eml1.eml", {}});
    texts.filesCounted(3);
    EXPECT_EQ(view.foundOffsets(), (std::vector<std::string>{"154500", "153600"}));
    EXPECT_EQ(view.snapshot().countText, "3");
}

} // namespace
} // namespace kelvane
