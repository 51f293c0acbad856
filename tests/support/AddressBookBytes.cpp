/*
 * Builds address book files for tests and the text the raw search should list for the same
 * contacts. Each book starts with the same header, followed by records of one fixed size, so an
 * expected listing can be computed from the contacts alone.
 */
#include "support/AddressBookBytes.h"

#include "raw/AddressBookSearch.h"
#include "repair/AddressRecord.h"

#include <algorithm>

namespace kelvane::test {

std::string addressBookHeader() {
    std::string header = addressBookHeaderBytes();
    header[40] = '\x07'; // header bytes after the signature are not looked at
    return header;
}

std::string addressRecordBytes(const Contact& contact, char trailerByte) {
    std::string record = kelvane::addressRecordBytes(contact);
    // Only the bytes after the fields are overwritten, so a test can vary them while the contact's
    // values stay as they were encoded.
    std::fill(record.begin() + addressRecordFieldBytes, record.end(), trailerByte);
    return record;
}

std::string addressBookFile(const std::vector<std::string>& records) {
    std::string book = addressBookHeader();
    for (const std::string& record : records) {
        book += record;
    }
    return book;
}

std::string addressBookBytes(const std::vector<Contact>& contacts) {
    std::string book = addressBookHeader();
    for (const Contact& contact : contacts) {
        book += addressRecordBytes(contact);
    }
    return book + std::string(addressRecordSize, '\0');
}

std::string rawListingOf(const std::vector<Contact>& contacts) {
    std::string listing;
    for (const Contact& contact : contacts) {
        for (int number = 1; number <= 26; ++number) {
            const auto found = contact.find(number);
            const AddressField* field = addressField(number);
            // A field the contact lacks still gives a line: its slot is all NULs, like the padding
            // after a short value. Field 27 is never listed.
            std::string slot = found == contact.end() ? std::string() : found->second;
            slot.resize(field->width, '\0');
            listing += std::string(*ContactFieldLabel(number)) + listingValue(slot) + "\r\n";
        }
        listing += std::string(73, '-') + "\r\n";
    }
    return listing;
}

} // namespace kelvane::test
