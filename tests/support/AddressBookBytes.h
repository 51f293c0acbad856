// Address book files as IncrediMail writes them, built from a few contacts for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelvane::test {

// Field number (1 to 27) to value; a value as long as its slot fills it without a NUL.
using Contact = std::map<int, std::string>;

// The 70-byte header with the signature at offset 1.
std::string addressBookHeader();
// One 2466-byte record; the 16 trailer bytes are `trailerByte`.
std::string addressRecordBytes(const Contact& contact, char trailerByte = '\0');
// An address book file as IncrediMail leaves it: the header, then the records, nothing after.
std::string addressBookFile(const std::vector<std::string>& records);
// Header, records, and a record-sized run of zeros that ends the list on a disk.
std::string addressBookBytes(const std::vector<Contact>& contacts);

// The raw search's listing of these contacts: 26 labelled lines and 73 dashes per contact.
std::string rawListingOf(const std::vector<Contact>& contacts);

} // namespace kelvane::test
