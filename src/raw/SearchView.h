// What a raw search shows while it runs: a status text, the current sector text, the count of
// files written, a progress position and the list of message offsets accepted so far. The
// wizard's progress step, the command line's progress bar and the tests implement it;
// SearchViewTexts (raw/SearchTexts.h) fills it from a search's reports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

class SearchView {
public:
    virtual ~SearchView() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // "<sector> / <end>"
    virtual void setSectorText(std::string_view text) = 0;
    // Mails or listings written so far, in decimal.
    virtual void setCountText(std::string_view text) = 0;
    // 0 to 100.
    virtual void setProgress(int percent) = 0;

    // The found-offset list: decimal disk byte offsets of accepted message headers, newest on top.
    virtual std::size_t foundOffsetCount() const = 0;
    // The text of the item at `index` (0 is the top), at most 20 characters.
    virtual std::string foundOffsetAt(std::size_t index) const = 0;
    virtual void insertFoundOffsetAtTop(std::string_view text) = 0;
};

} // namespace kelvane
