// The contacts to export, each as the texts of its fields (numbered as in
// job/AddressBookLayout.h), in UTF-8: read from an address book's records, or back from the
// contact listing an earlier run wrote. Both are untrusted; a record cut off by the end of the
// file keeps the fields it has.
#pragma once

#include "job/AddressBookLayout.h"
#include "platform/SingleByteCodePage.h"
#include "repair/SourceFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The field numbers of a contact record (repair/AddressRecord.h holds their labels).
enum ContactField : int {
    firstName = 1,
    middleName = 2,
    lastName = 3,
    displayName = 4,
    email = 5,
    honorific = 6,
    notes = 7,
    homePhone = 8,
    homeStreet = 9,
    homeCity = 10,
    homeRegion = 11,
    homeZip = 12,
    homeCountry = 13,
    homeFax = 14,
    mobile = 15,
    homePage = 16,
    workPhone = 17,
    company = 18,
    workCity = 19,
    workRegion = 20,
    workStreet = 21,
    workZip = 22,
    workCountry = 23,
    jobTitle = 24,
    workFax = 25,
    workPage = 26,
};

struct ContactFields {
    // Field n's text at n - 1, without the slot's padding; empty when the field is.
    std::array<std::string, addressRecordFieldCount> values;

    const std::string& field(int fieldNumber) const {
        return values[static_cast<std::size_t>(fieldNumber - 1)];
    }
    bool isEmpty() const;
};

struct ContactReading {
    std::vector<ContactFields> contacts; // in file order; records without any text left out
    std::optional<ReadFailure> failure;  // a read failed; the contacts before it are kept
};

// The records of an address book (.imb), their texts converted from `codePage`.
ContactReading readAddressBookContacts(SourceFile& book, const SingleByteCodePage& codePage);

// The contacts of a contact listing ("Label : value" lines, each contact closed by a line of
// dashes). Labels repeat between the home and business groups: a label is taken as the first
// field of that label after the field before it.
std::vector<ContactFields> parseContactListing(std::string_view listing,
                                               const SingleByteCodePage& codePage);

} // namespace kelvane
