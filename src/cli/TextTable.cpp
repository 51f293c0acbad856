#include "cli/TextTable.h"

#include <algorithm>

namespace kelvane::cli {

namespace {

// Wider cells are cut and end in "...".
constexpr std::size_t maxCellWidth = 40;

std::string shownCell(std::string_view text) {
    std::string shown = printableText(text);
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back(); // the list's values end in a space; a table needs none
    }
    if (shown.size() > maxCellWidth) {
        shown.resize(maxCellWidth - 3);
        shown += "...";
    }
    return shown;
}

} // namespace

std::string printableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

void TextTable::print(std::ostream& out) const {
    std::vector<std::vector<std::string>> shown;
    shown.reserve(rows.size() + 1);
    shown.emplace_back();
    for (const std::string& header : headers) {
        shown.back().push_back(shownCell(header));
    }
    for (const auto& row : rows) {
        shown.emplace_back();
        for (std::size_t column = 0; column < headers.size(); ++column) {
            shown.back().push_back(column < row.size() ? shownCell(row[column]) : std::string());
        }
    }
    std::vector<std::size_t> widths(headers.size(), 0);
    for (const auto& row : shown) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    for (const auto& row : shown) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }
}

} // namespace kelvane::cli
