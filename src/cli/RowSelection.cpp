#include "cli/RowSelection.h"

#include <charconv>

namespace kelvane::cli {

namespace {

std::optional<std::size_t> rowNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<RowSelection> parseRowSelection(std::string_view text) {
    RowSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    if (text == "none") {
        return selection;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        const std::optional<std::size_t> first = rowNumber(part.substr(0, dash));
        const std::optional<std::size_t> last =
            dash == std::string_view::npos ? first : rowNumber(part.substr(dash + 1));
        if (!first || !last || *last < *first) {
            return std::nullopt;
        }
        selection.ranges.emplace_back(*first, *last);
        if (comma == std::string_view::npos) {
            return selection;
        }
        text.remove_prefix(comma + 1);
    }
}

std::size_t highestRow(const RowSelection& selection) {
    std::size_t highest = 0;
    for (const auto& [first, last] : selection.ranges) {
        highest = std::max(highest, last);
    }
    return highest;
}

bool selects(const RowSelection& selection, std::size_t row) {
    if (selection.all) {
        return true;
    }
    for (const auto& [first, last] : selection.ranges) {
        if (row >= first && row <= last) {
            return true;
        }
    }
    return false;
}

} // namespace kelvane::cli
