// A plain text table for the command line: a header row and padded columns. Cells come from
// untrusted files, so control characters are shown as '?' and long cells are cut.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kelvane::cli {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> headers) : headers(std::move(headers)) {}

    void addRow(std::vector<std::string> cells) { rows.push_back(std::move(cells)); }
    void print(std::ostream& out) const;

private:
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// The text as a terminal may show it: control characters become '?'.
std::string printableText(std::string_view text);

} // namespace kelvane::cli
