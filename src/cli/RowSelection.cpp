/*
 * Parses a row selection into inclusive ranges counted from 1 and turns these into indices counted
 * from 0. "all" sets a flag and stores no ranges; "none" leaves both unset. Numbers past the end
 * are accepted by the parser and silently dropped by selectedRows, so a caller who minds compares
 * highestRow with its row count.
 */
#include "cli/RowSelection.h"

#include <charconv>

namespace kelvane::cli {

namespace {

// The whole text must be digits: "", "0", "+2", "3x" and overflowing numbers give nothing.
std::optional<std::size_t> rowNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

bool selects(const RowSelection& selection, std::size_t number) {
    if (selection.all) {
        return true;
    }
    for (const auto& [first, last] : selection.ranges) {
        if (number >= first && number <= last) {
            return true;
        }
    }
    return false;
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
        // A single number is a range of one: "1,3-5" gives 1-1 and 3-5. A trailing comma leaves an
        // empty part, which is refused.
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

std::vector<std::size_t> selectedRows(const RowSelection& selection, std::size_t rowCount) {
    std::vector<std::size_t> rows;
    // Testing each row once keeps overlapping ranges from yielding duplicates.
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (selects(selection, row + 1)) {
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace kelvane::cli
