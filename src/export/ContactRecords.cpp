/*
 * Produces ContactFields from two kinds of input. readAddressBookContacts steps through the
 * fixed-size records of an address book and cuts each field out of its slot, while
 * parseContactListing recognises fields by the labels that start the lines of a text. Both trim
 * the values, convert them to UTF-8 with the given code page and leave out contacts whose fields
 * are all empty.
 */
#include "export/ContactRecords.h"

#include "job/TextTrim.h"
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"

#include <algorithm>
#include <span>

namespace kelvane {

namespace {

// The raw search's listings label fields 1 to 26; the repair's 1 to 25.
constexpr int lastLabelledField = 26;

// The slot ends at its first NUL, or at its full width when it has none; bytes after the NUL are
// ignored. The cut comes before the trimming, so blanks just ahead of the NUL go too.
std::string slotText(std::string_view slot, const SingleByteCodePage& codePage) {
    return codePage.toUtf8(trimmedBlanks(slot.substr(0, slot.find('\0'))));
}

} // namespace

bool ContactFields::isEmpty() const {
    return std::all_of(values.begin(), values.end(),
                       [](const std::string& value) { return value.empty(); });
}

ContactReading readAddressBookContacts(SourceFile& book, const SingleByteCodePage& codePage) {
    ContactReading reading;
    const std::uint64_t fileLength = book.length();
    std::string record(addressRecordSize, '\0');
    for (std::uint64_t offset = addressBookHeaderSize; offset < fileLength;
         offset += addressRecordSize) {
        // The buffer is reused, so after a short read at the end of the file the tail would
        // otherwise still hold the previous record's text.
        std::fill(record.begin(), record.end(), '\0'); // past the end of the file counts as NUL
        const std::optional<std::size_t> read =
            book.readAt(offset, std::as_writable_bytes(std::span(record.data(), record.size())));
        if (!read) {
            reading.failure = ReadFailure{offset};
            break;
        }
        ContactFields contact;
        for (const AddressField& field : addressRecordFields()) {
            contact.values[static_cast<std::size_t>(field.number - 1)] =
                slotText(std::string_view(record).substr(field.offset, field.width), codePage);
        }
        if (!contact.isEmpty()) {
            reading.contacts.push_back(std::move(contact));
        }
    }
    return reading;
}

std::vector<ContactFields> parseContactListing(std::string_view listing,
                                               const SingleByteCodePage& codePage) {
    std::vector<ContactFields> contacts;
    ContactFields contact;
    int lastField = 0;
    // Resetting `contact` is needed after the move, which leaves its strings unspecified, and
    // lastField goes back to 0 so that the next contact is matched from field 1 again.
    const auto close = [&] {
        if (!contact.isEmpty()) {
            contacts.push_back(std::move(contact));
        }
        contact = ContactFields{};
        lastField = 0;
    };
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t newline = listing.find('\n', at);
        const std::size_t next = newline == std::string_view::npos ? listing.size() : newline + 1;
        std::string_view line = listing.substr(at, next - at);
        at = next;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.find_first_not_of('-') == std::string_view::npos) {
            close();
            continue;
        }
        // The first of the listed fields after the last one whose label starts this line.
        for (int number = lastField + 1; number <= lastLabelledField; ++number) {
            // The search only goes forward: after field 18, labels 19 to 26 are tried, so a label
            // shared with an earlier field finds the later one. A line that matches no label is
            // skipped and leaves lastField as it was.
            const std::optional<std::string_view> label = ContactFieldLabel(number);
            if (label && line.starts_with(*label)) {
                contact.values[static_cast<std::size_t>(number - 1)] =
                    codePage.toUtf8(trimmedBlanks(line.substr(label->size())));
                lastField = number;
                break;
            }
        }
    }
    // Keeps a last contact that no line of dashes closes.
    close();
    return contacts;
}

} // namespace kelvane
