// The fields of an IncrediMail contact record (laid out in job/AddressBookLayout.h) as the file
// repair and the raw contact scan show them: labels, list columns and listing values.
#pragma once

#include "job/AddressBookLayout.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

// The file repair lists fields 1 to 25; 26 and 27 never appear in its listing.
inline constexpr int lastListedField = 25;
// The contact list: 23 columns, then the second group's zip code and web page, so that every
// value of a contact has a column.
inline constexpr std::size_t contactColumnCount = 25;

struct AddressField {
    int number;                    // 1 to 27
    std::size_t offset;            // within the record
    std::size_t width;             // slot width in bytes
    std::string_view label;        // listing label, empty for field 27
    std::optional<int> listColumn; // results-list column of the contact list, if shown
};

// Every field slot of the record, in storage order.
const std::array<AddressField, addressRecordFieldCount>& addressRecordFields();
// The field with this number (1 to 27), or nothing.
const AddressField* addressField(int fieldNumber);

// The listing label of fields 1 to 26 ("First Name : " ...); nothing for any other number.
std::optional<std::string_view> ContactFieldLabel(int fieldNumber);

// The value as the listing and the list show it: the text up to the slot's first NUL followed
// by one space (an empty slot gives a single space); a slot without NUL gives all its bytes.
std::string listingValue(std::span<const std::byte> slot);
std::string listingValue(std::string_view slot);

// True when the value holds a character other than a space: only such fields are listed.
bool hasListedText(std::string_view value);

// "Label : value\r\n", or the empty text for a field without label (not 1 to 26) or a value
// of spaces only. Which fields a listing holds is the caller's choice.
std::string contactListingLine(int fieldNumber, std::string_view value);

// One stored record: each field's value cut to its slot, NUL everywhere else (the trailer too).
// Field numbers outside 1 to 27 are ignored.
std::string addressRecordBytes(const std::map<int, std::string>& fields);

// The headers of the contact list's columns, by column index.
const std::array<std::string_view, contactColumnCount>& contactColumnHeaders();

} // namespace kelvane
