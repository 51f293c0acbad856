/*
 * Turns the contact record's fixed slots into a table of offsets, widths, labels and list columns,
 * and converts values between slot bytes and listing text. The table is built once from the slot
 * widths, and field lookup and record writing both go through it. On the way out, a slot becomes a
 * listing value, and that value becomes a labelled line unless it is blank. Field numbers start at
 * 1, array indexes at 0.
 */
#include "repair/AddressRecord.h"

#include <algorithm>

namespace kelvane {

namespace {

// Labels repeat between the two groups of contact details (fields 8 to 16 and 17 to 26);
// a field's place tells them apart.
constexpr std::array<std::string_view, addressRecordFieldCount> fieldLabels = {
    "First Name : ",
    "Middle Name : ",
    "Last Name : ",
    "Display Name : ",
    "Email : ",
    "Title : ",
    "Notes : ",
    "Phone : ",
    "Street Address : ",
    "City : ",
    "State / Province : ",
    "Zip Code : ",
    "Country / Region : ",
    "Fax : ",
    "Mobile : ",
    "Web Page : ",
    "Phone : ",
    "Company Name : ",
    "City : ",
    "State / Province : ",
    "Street Address : ",
    "Zip Code : ",
    "Country / Region : ",
    "Job Title : ",
    "Fax : ",
    "Web Page : ",
    "",
};

// The contact-list column of each field; -1 where a field has none (the notes, field 27).
// Column 20 ("Country") shows the second group's country; its zip code and web page have
// columns 23 and 24 at the end, so that every value of a contact is shown somewhere.
constexpr std::array<int, addressRecordFieldCount> fieldColumns = {
    1,  2,  3,  4,  5,  0,  -1, 6,  7,  8,  9,  10, 11, 12,
    13, 14, 15, 16, 17, 18, 19, 23, 20, 21, 22, 24, -1,
};

// Indexed by the numbers in fieldColumns, so the two arrays must change together: field 22 maps to
// column 23, the second "Zip Code".
constexpr std::array<std::string_view, contactColumnCount> columnHeaders = {
    "Title",
    "First Name",
    "Middle Name",
    "Last Name",
    "Display Name",
    "Email",
    "Phone",
    "Address",
    "City",
    "State / Province",
    "Zip Code",
    "Country",
    "Fax",
    "Mobile",
    "Web Page",
    "Phone",
    "Company Name",
    "City",
    "State / Province",
    "Address",
    "Country",
    "Job Title",
    "Fax",
    "Zip Code",
    "Web Page",
};

std::array<AddressField, addressRecordFieldCount> buildFields() {
    std::array<AddressField, addressRecordFieldCount> fields{};
    std::size_t offset = 0;
    for (int i = 0; i < static_cast<int>(addressRecordFieldCount); ++i) {
        const int column = fieldColumns[static_cast<std::size_t>(i)];
        fields[static_cast<std::size_t>(i)] = {
            i + 1, offset, addressSlotWidth(i + 1), fieldLabels[static_cast<std::size_t>(i)],
            column < 0 ? std::nullopt : std::optional<int>(column)};
        // Offsets are running sums of the slot widths, so slots follow one another without gaps,
        // and changing one width moves every later field.
        offset += addressSlotWidth(i + 1);
    }
    return fields;
}

} // namespace

const std::array<AddressField, addressRecordFieldCount>& addressRecordFields() {
    // Built on the first call and kept for the program's life, so pointers from addressField stay
    // valid.
    static const std::array<AddressField, addressRecordFieldCount> fields = buildFields();
    return fields;
}

const AddressField* addressField(int fieldNumber) {
    if (fieldNumber < 1 || fieldNumber > static_cast<int>(addressRecordFieldCount)) {
        return nullptr;
    }
    return &addressRecordFields()[static_cast<std::size_t>(fieldNumber - 1)];
}

std::optional<std::string_view> ContactFieldLabel(int fieldNumber) {
    // The limit is 26, not the field count, because field 27 has an empty label that must not pass
    // for a real one.
    if (fieldNumber < 1 || fieldNumber > 26) {
        return std::nullopt;
    }
    return fieldLabels[static_cast<std::size_t>(fieldNumber - 1)];
}

std::string listingValue(std::string_view slot) {
    const std::size_t nul = slot.find('\0');
    if (nul == std::string_view::npos) {
        return std::string(slot);
    }
    // A slot holding "Ann", a NUL and leftover bytes gives "Ann " with one space; whatever follows
    // the NUL is dropped.
    std::string value(slot.substr(0, nul));
    value.push_back(' ');
    return value;
}

std::string listingValue(std::span<const std::byte> slot) {
    return listingValue(std::string_view(reinterpret_cast<const char*>(slot.data()), slot.size()));
}

bool hasListedText(std::string_view value) {
    // An empty value also gives false, as does the single space that listingValue makes of an
    // empty slot.
    return std::any_of(value.begin(), value.end(), [](char c) { return c != ' '; });
}

std::string addressRecordBytes(const std::map<int, std::string>& fields) {
    std::string record(addressRecordSize, '\0');
    for (const auto& [number, value] : fields) {
        if (const AddressField* field = addressField(number); field != nullptr) {
            // Both the replaced length and the new text are cut to the slot width, so the record
            // keeps its size and neighbouring slots stay untouched. A value filling its slot
            // leaves no NUL there.
            record.replace(field->offset, std::min(value.size(), field->width),
                           value.substr(0, field->width));
        }
    }
    return record;
}

const std::array<std::string_view, contactColumnCount>& contactColumnHeaders() {
    return columnHeaders;
}

std::string contactListingLine(int fieldNumber, std::string_view value) {
    const std::optional<std::string_view> label = ContactFieldLabel(fieldNumber);
    // Field 1 with "Ann " gives "First Name : Ann " and a line break.
    if (!label || !hasListedText(value)) {
        return {};
    }
    std::string line(*label);
    line.append(value).append("\r\n");
    return line;
}

} // namespace kelvane
