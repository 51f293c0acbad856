// Contacts as the comma-separated table a mail program's address book imports without asking
// how to map the columns: the header row is the one Thunderbird's own address book export
// writes (its column names as in comm-central's export test data,
// mailnews/addrbook/test/unit/data/export.csv). UTF-8, CR LF, values quoted where they hold a
// comma, a quote or a line break. The values come from untrusted bytes and are made safe to
// open in a spreadsheet: none starts a formula, and no control character stays but tab and
// line breaks.
#pragma once

#include "export/ContactRecords.h"

#include <array>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::size_t csvColumnCount = 37;

const std::array<std::string_view, csvColumnCount>& mailProgramCsvColumns();

// The header row, with its line end.
std::string contactCsvHeader();
// One contact's row, with its line end.
std::string contactCsvRow(const ContactFields& contact);

} // namespace kelvane
