// A plain text table for the command line: a header row and padded columns. Cells come from
// untrusted files, so control characters are shown as '?' and long cells are cut.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvane::cli {

// The text of one cell, by row and column; asked for twice per cell (once for the widths,
// once to print), so that a table of any length is printed without being held.
using CellText = std::function<std::string(std::size_t row, std::size_t column)>;

class TextTable {
public:
    explicit TextTable(std::vector<std::string> headers) : headers(std::move(headers)) {}

    void addRow(std::vector<std::string> cells) { rows.push_back(std::move(cells)); }
    void print(std::ostream& out) const;

private:
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Prints `rowCount` rows whose cells come from `cell`, under `headers`.
void printTable(std::ostream& out, const std::vector<std::string>& headers, std::size_t rowCount,
                const CellText& cell);

// The text as a terminal or a plain-text listing may show it: every text that comes from a
// disk, an image or a store passes here. Control characters (C0, DEL and C1, which a
// terminal reads as commands: a title, a cleared screen, a forged line) and bytes that are no
// UTF-8 become '?'.
std::string printableText(std::string_view text);

} // namespace kelvane::cli
