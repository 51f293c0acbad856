#include "export/ContactCsv.h"

#include "export/ContactCard.h"

namespace kelvane {

namespace {

constexpr std::array<std::string_view, csvColumnCount> columns = {
    "First Name",      "Last Name",     "Display Name", "Nickname",       "Primary Email",
    "Secondary Email", "Screen Name",   "Work Phone",   "Home Phone",     "Fax Number",
    "Pager Number",    "Mobile Number", "Home Address", "Home Address 2", "Home City",
    "Home State",      "Home ZipCode",  "Home Country", "Work Address",   "Work Address 2",
    "Work City",       "Work State",    "Work ZipCode", "Work Country",   "Job Title",
    "Department",      "Organization",  "Web Page 1",   "Web Page 2",     "Birth Year",
    "Birth Month",     "Birth Day",     "Custom 1",     "Custom 2",       "Custom 3",
    "Custom 4",        "Notes",
};

// The record field of each column; 0 where the address book keeps nothing for it. The first
// name carries the middle name too (the table has no column of its own for it); the two
// e-mail columns and the fax column are filled below.
constexpr std::array<int, csvColumnCount> columnFields = {
    0,         lastName,    0,          0,        0,          0,          0,        workPhone,
    homePhone, 0,           0,          mobile,   homeStreet, 0,          homeCity, homeRegion,
    homeZip,   homeCountry, workStreet, 0,        workCity,   workRegion, workZip,  workCountry,
    jobTitle,  0,           company,    workPage, homePage,   0,          0,        0,
    0,         0,           0,          0,        notes,
};

enum Column : std::size_t {
    firstNameColumn = 0,
    displayNameColumn = 2,
    primaryEmailColumn = 4,
    secondaryEmailColumn = 5,
    faxColumn = 9,
};

// What a spreadsheet program would run as a formula, or drop, is made plain text: a value
// starting with one of these gets a leading apostrophe, which spreadsheets show as text.
constexpr std::string_view formulaStarts = "=+-@\t\r";
// U+FFFD, the replacement character, where a control character stood: the table keeps line
// breaks and tabs (quoted); anything else of C0 garbles or cuts a field in some readers.
constexpr std::string_view replacedControl = "\xEF\xBF\xBD";

std::string plainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size() + 1);
    if (!text.empty() && formulaStarts.find(text.front()) != std::string_view::npos) {
        plain.push_back('\'');
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') {
            plain.append(replacedControl);
        } else {
            plain.push_back(c);
        }
    }
    return plain;
}

std::string csvValue(std::string_view value) {
    const std::string text = plainText(value);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace

const std::array<std::string_view, csvColumnCount>& mailProgramCsvColumns() {
    return columns;
}

std::string contactCsvHeader() {
    std::string row;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        row.append(column == 0 ? "" : ",").append(columns[column]);
    }
    return row + "\r\n";
}

std::string contactCsvRow(const ContactFields& contact) {
    std::array<std::string, csvColumnCount> values;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (columnFields[column] != 0) {
            values[column] = contact.field(columnFields[column]);
        }
    }
    values[firstNameColumn] = contact.field(firstName);
    if (!contact.field(middleName).empty()) {
        values[firstNameColumn] +=
            (values[firstNameColumn].empty() ? "" : " ") + contact.field(middleName);
    }
    values[displayNameColumn] = contactDisplayName(contact);
    const std::vector<std::string> emails = contactEmails(contact);
    if (!emails.empty()) {
        values[primaryEmailColumn] = emails[0];
    }
    if (emails.size() > 1) {
        values[secondaryEmailColumn] = emails[1];
    }
    values[faxColumn] =
        contact.field(homeFax).empty() ? contact.field(workFax) : contact.field(homeFax);
    std::string row;
    for (std::size_t column = 0; column < values.size(); ++column) {
        row.append(column == 0 ? "" : ",").append(csvValue(values[column]));
    }
    return row + "\r\n";
}

} // namespace kelvane
