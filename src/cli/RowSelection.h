// Which rows of the results list `--save` ticks: "all", "none", or row numbers counted from 1
// as the table shows them, such as "1,3-5".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane::cli {

struct RowSelection {
    bool all = false;
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // inclusive, counted from 1
};

// Nothing when the text is not a selection.
std::optional<RowSelection> parseRowSelection(std::string_view text);

// The highest row number the selection names, 0 for "all" and "none".
std::size_t highestRow(const RowSelection& selection);

// The indices (from 0) of the rows the selection names among the first `rowCount`, in order.
std::vector<std::size_t> selectedRows(const RowSelection& selection, std::size_t rowCount);

} // namespace kelvane::cli
