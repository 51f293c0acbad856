#include "undelete/StoreChecks.h"

#include "job/AddressBookLayout.h"
#include "job/ByteView.h"
#include "job/MailIndexLayout.h"

#include <array>

namespace kelvane {

namespace {

bool beginsWith(SourceFile& file, std::uint64_t offset, std::string_view expected) {
    std::array<std::byte, 64> bytes{};
    const std::optional<std::size_t> read =
        file.readAt(offset, std::span(bytes).first(expected.size()));
    return read && *read == expected.size() &&
           std::equal(expected.begin(), expected.end(), bytes.begin(),
                      [](char a, std::byte b) { return static_cast<std::byte>(a) == b; });
}

std::optional<std::string> headerLineProblemAt(SourceFile& messages, std::uint64_t offset) {
    std::array<char, 80> start{};
    const std::optional<std::size_t> read =
        messages.readAt(offset, std::as_writable_bytes(std::span(start)));
    if (!read) {
        return "the message file cannot be read at byte " + std::to_string(offset);
    }
    if (!beginsWithHeaderLine(std::string_view(start.data(), *read))) {
        return "no header line at byte " + std::to_string(offset);
    }
    return std::nullopt;
}

} // namespace

bool beginsWithHeaderLine(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && text[length] != ':') {
        const auto c = static_cast<unsigned char>(text[length]);
        if (c <= 0x20 || c >= 0x7F) {
            return false;
        }
        ++length;
    }
    return length > 0 && length < text.size();
}

std::optional<std::string> mailIndexProblem(SourceFile& index) {
    if (!beginsWith(index, 0, mail::indexSignature)) {
        return std::string("it does not begin with the index signature");
    }
    return std::nullopt;
}

std::optional<std::string> messageFileProblem(SourceFile& index, SourceFile& messages) {
    const std::uint64_t indexLength = index.length();
    std::uint64_t searchFrom = 0;
    std::uint64_t messageStart = 0;
    std::size_t record = 0;
    while (searchFrom < indexLength) {
        const FindResult marker = index.find(mail::recordMarker, searchFrom, indexLength);
        if (marker.failure) {
            return "the index cannot be read at byte " + std::to_string(marker.failure->byteOffset);
        }
        if (!marker.byteOffset) {
            break;
        }
        const std::uint64_t sizeOffset = *marker.byteOffset + mail::recordLengthOffset;
        std::array<std::byte, mail::recordLengthSize> field{};
        const std::optional<std::size_t> read = index.readAt(sizeOffset, field);
        const std::optional<std::uint32_t> size =
            read ? ByteView(std::span(field).first(*read), sizeOffset).get32u(0) : std::nullopt;
        if (!size) {
            break;
        }
        searchFrom = sizeOffset + mail::recordLengthSize; // as the repair walks it
        ++record;
        if (*size > messages.length() || messageStart > messages.length() - *size) {
            return "record " + std::to_string(record) + " ends at byte " +
                   std::to_string(messageStart + *size) + ", past the message file's " +
                   std::to_string(messages.length()) + " bytes";
        }
        if (*size > 0) {
            if (auto problem = headerLineProblemAt(messages, messageStart)) {
                return "record " + std::to_string(record) + ": " + *problem;
            }
        }
        messageStart += *size;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> indexRecordCount(SourceFile& index) {
    const std::uint64_t indexLength = index.length();
    std::uint64_t records = 0;
    std::uint64_t searchFrom = 0;
    while (searchFrom < indexLength) {
        const FindResult marker = index.find(mail::recordMarker, searchFrom, indexLength);
        if (marker.failure) {
            return std::nullopt;
        }
        if (!marker.byteOffset) {
            break;
        }
        ++records;
        searchFrom = *marker.byteOffset + mail::recordFieldsSize; // as the repair walks it
    }
    return records;
}

std::optional<std::string> loneMessageFileProblem(SourceFile& messages) {
    if (messages.length() == 0) {
        return std::string("it is empty");
    }
    return headerLineProblemAt(messages, 0);
}

std::optional<std::string> addressBookProblem(SourceFile& addressBook) {
    if (addressBook.length() == 0) {
        return std::string("it is empty");
    }
    if (!beginsWith(addressBook, addressBookSignatureOffset, addressBookSignature)) {
        return std::string("it does not begin with the address book signature");
    }
    // Records lie back to back after the header: a length between them is a cut record.
    const std::uint64_t recordBytes = addressBook.length() - addressBookHeaderSize;
    if (const std::uint64_t partial = recordBytes % addressRecordSize; partial != 0) {
        return "it ends inside contact record " +
               std::to_string(recordBytes / addressRecordSize + 1) + ", after " +
               std::to_string(partial) + " of its " + std::to_string(addressRecordSize) + " bytes";
    }
    return std::nullopt;
}

} // namespace kelvane
