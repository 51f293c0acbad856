/*
 * Turns rows of text into padded columns, with bytes that a terminal could act on replaced first.
 * Stored rows and cells fetched through a callback share one printing routine, which walks the
 * cells twice: once to find the column widths, once to write the lines. Both walks clean and cut a
 * cell in the same way, so the callback must give the same text each time.
 */
#include "cli/TextTable.h"

#include "cli/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace kelvane::cli {

namespace {

// Wider cells are cut and end in "...".
constexpr std::size_t maxCellWidth = 40;

std::string shownCell(std::string_view text) {
    std::string shown = printableText(text);
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back(); // the list's values end in a space; a table needs none
    }
    // A cell of 40 bytes stays whole; one of 41 keeps its first 37 and ends at 40 again with the
    // dots.
    if (shown.size() > maxCellWidth) {
        shown.resize(maxCellWidth - 3);
        shown += "...";
    }
    return shown;
}

} // namespace

std::string printableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : utf8SequenceLength(text, at);
        // C0 controls, DEL, and the C1 controls U+0080 to U+009F (CSI, OSC, ... in 8 bits),
        // which terminals read as commands too; bytes that are no UTF-8 may be taken as C1.
        const bool isControl =
            lead < 0x20 || lead == 0x7F ||
            (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (length == 0 || isControl) {
            shown += '?';
            at += 1;
        } else {
            shown += text.substr(at, length);
            at += length;
        }
    }
    return shown;
}

void TextTable::print(std::ostream& out) const {
    printTable(out, headers, rows.size(), [this](std::size_t row, std::size_t column) {
        // A row shorter than the header is filled up with empty cells; cells beyond the last
        // header are not asked for.
        return column < rows[row].size() ? rows[row][column] : std::string();
    });
}

void printTable(std::ostream& out, const std::vector<std::string>& headers, std::size_t rowCount,
                const CellText& cell) {
    std::vector<std::size_t> widths(headers.size(), 0);
    for (std::size_t column = 0; column < headers.size(); ++column) {
        widths[column] = shownCell(headers[column]).size();
    }
    for (std::size_t row = 0; row < rowCount; ++row) {
        for (std::size_t column = 0; column < headers.size(); ++column) {
            widths[column] = std::max(widths[column], shownCell(cell(row, column)).size());
        }
    }
    const auto printLine = [&](const auto& cellOf) {
        std::string line;
        for (std::size_t column = 0; column < headers.size(); ++column) {
            const std::string shown = shownCell(cellOf(column));
            line += shown;
            if (column + 1 < headers.size()) {
                // With a column width of 6, a cell of 4 gets 6 - 4 + 2 = 4 spaces.
                line += std::string(widths[column] - shown.size() + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    };
    printLine([&](std::size_t column) { return headers[column]; });
    for (std::size_t row = 0; row < rowCount; ++row) {
        printLine([&](std::size_t column) { return cell(row, column); });
    }
}

} // namespace kelvane::cli
