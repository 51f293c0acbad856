/*
 * Reads recovered copies back and reports what contradicts their format: one problem for most
 * kinds, a bounded list of faults for message files. For a message file, an index or a database
 * gives each mail its place; the place is compared with the file's length first, and only one that
 * fits is read for a header line. The single-problem forms run the list forms with a limit of one.
 * The outcome reaches the FoundFile through the two apply functions at the end, which leave the
 * bytes on disk alone.
 */
#include "undelete/StoreChecks.h"

#include "job/AddressBookLayout.h"
#include "job/ByteView.h"
#include "job/MailIndexLayout.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kelvane {

namespace {

// `expected` must fit the 64-byte buffer. A failed or short read counts as no match, so a file
// shorter than its signature is reported like one that begins with other bytes.
bool beginsWith(SourceFile& file, std::uint64_t offset, std::string_view expected) {
    std::array<std::byte, 64> bytes{};
    const std::optional<std::size_t> read =
        file.readAt(offset, std::span(bytes).first(expected.size()));
    return read && *read == expected.size() &&
           std::equal(expected.begin(), expected.end(), bytes.begin(),
                      [](char a, std::byte b) { return static_cast<std::byte>(a) == b; });
}

// `record` is 1-based, 0 for a message file checked without its index.
std::optional<FileProblem> headerLineProblemAt(SourceFile& messages, std::uint64_t offset,
                                               std::uint64_t record) {
    // The colon of the first field name has to lie within these 80 bytes. Fewer may be read near
    // the end of the file, and a read of none gives an empty text, which is no header line.
    std::array<char, 80> start{};
    const std::optional<std::size_t> read =
        messages.readAt(offset, std::as_writable_bytes(std::span(start)));
    if (!read) {
        return FileProblem{FileProblemKind::MessageFileUnreadable, record, offset, 0, 0, {}};
    }
    if (!beginsWithHeaderLine(std::string_view(start.data(), *read))) {
        return FileProblem{FileProblemKind::NoHeaderLine, record, offset, 0, 0, {}};
    }
    return std::nullopt;
}

// Where a contact record stops reading as one: a value (a slot's bytes up to its first NUL)
// holding a control byte other than tab, CR or LF, or a record whose every slot is filled to
// its end, as text of another file read as records would be. Nothing when it reads as a
// record; an empty (all-zero) record is one.
std::optional<std::size_t> contactRecordFault(std::span<const std::byte> record) {
    std::size_t slotStart = 0;
    bool anySlotEndsEarly = false;
    bool anyByte = false;
    // Fields are numbered from 1, and the slots lie one after another, so the widths added up so
    // far give the next slot's start. The record must be as long as all the widths together.
    for (int field = 1; field <= static_cast<int>(addressRecordFieldCount); ++field) {
        const std::size_t width = addressSlotWidth(field);
        bool ended = false;
        for (std::size_t i = slotStart; i < slotStart + width; ++i) {
            const auto byte = std::to_integer<unsigned char>(record[i]);
            anyByte = anyByte || byte != 0;
            // What follows the first NUL is not part of the value and may hold anything.
            if (ended) {
                continue;
            }
            if (byte == 0) {
                ended = true;
            } else if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') {
                // The position is counted from the start of the record, not of the slot.
                return i;
            }
        }
        anySlotEndsEarly = anySlotEndsEarly || ended;
        slotStart += width;
    }
    // One slot with a NUL in it is enough to pass. The 0 stands for the record as a whole, since
    // no single byte is at fault.
    if (anyByte && !anySlotEndsEarly) {
        return 0;
    }
    return std::nullopt;
}

FileProblem problemOf(FileProblemKind kind) {
    return FileProblem{kind, 0, 0, 0, 0, {}};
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
    // Both parts are needed: ":x" has no name before its colon, and "Subject" alone runs to the
    // end of the text without one.
    return length > 0 && length < text.size();
}

std::optional<FileProblem> mailIndexProblem(SourceFile& index) {
    if (!beginsWith(index, 0, mail::indexSignature) &&
        !beginsWith(index, 0, mail::indexSignatureV5)) {
        return problemOf(FileProblemKind::NoIndexSignature);
    }
    return std::nullopt;
}

std::vector<RecordFault> messageFileFaults(SourceFile& index, SourceFile& messages,
                                           std::size_t maxFaults) {
    const std::uint64_t indexLength = index.length();
    std::vector<RecordFault> faults;
    // Adds a fault and tells whether there is room for more; false means the walk has to end. The
    // end of the extent is capped instead of wrapping: start 100 with size UINT64_MAX ends at
    // UINT64_MAX.
    const auto fault = [&](FileProblem problem, std::uint64_t start, std::uint64_t size) {
        faults.push_back({std::move(problem), {start, start + std::min(size, UINT64_MAX - start)}});
        return faults.size() < maxFaults;
    };
    std::uint64_t searchFrom = 0;
    // The walk takes only sizes from the index, so a message starts where the sizes before it add
    // up to: sizes 300, 0 and 500 place messages at 0, 300 and 300.
    std::uint64_t messageStart = 0;
    std::size_t record = 0;
    while (searchFrom < indexLength) {
        const FindResult marker = index.find(mail::recordMarker, searchFrom, indexLength);
        // The fault carries record 0 because no single record is to blame, and its extent begins
        // after the last message that was placed.
        if (marker.failure) {
            // The index places nothing from here on.
            fault({FileProblemKind::IndexUnreadable, 0, marker.failure->byteOffset, 0, 0, {}},
                  messageStart, UINT64_MAX);
            return faults;
        }
        if (!marker.byteOffset) {
            break;
        }
        const std::uint64_t sizeOffset = *marker.byteOffset + mail::recordLengthOffset;
        std::array<std::byte, mail::recordLengthSize> field{};
        const std::optional<std::size_t> read = index.readAt(sizeOffset, field);
        const std::optional<std::uint32_t> size =
            read ? ByteView(std::span(field).first(*read), sizeOffset).get32u(0) : std::nullopt;
        // Without this size the start of the next message is unknown, so the walk ends with the
        // faults found so far.
        if (!size) {
            break;
        }
        searchFrom = sizeOffset + mail::recordLengthSize; // as the repair walks it
        ++record;
        std::optional<FileProblem> problem;
        // The size is compared first so that the subtraction cannot wrap. In a file of 1000 bytes
        // a message of 400 fits at 600 but not at 601.
        if (*size > messages.length() || messageStart > messages.length() - *size) {
            problem = FileProblem{FileProblemKind::RecordPastMessageFile,
                                  record,
                                  0,
                                  messages.length(),
                                  messageStart + *size,
                                  {}};
        } else if (*size > 0) {
            // A message of size 0 has no bytes of its own to begin with a header line, so it is
            // not read and passes when its start lies within the file.
            problem = headerLineProblemAt(messages, messageStart, record);
        }
        // The last fault kept stands for every record after it: none of them is checked.
        if (problem && !fault(std::move(*problem), messageStart,
                              faults.size() + 1 < maxFaults ? *size : UINT64_MAX)) {
            return faults;
        }
        // Advanced after a fault too, as the places of the later messages depend on this size even
        // when this message is bad.
        messageStart += *size;
    }
    return faults;
}

std::optional<FileProblem> messageFileProblem(SourceFile& index, SourceFile& messages) {
    std::vector<RecordFault> faults = messageFileFaults(index, messages, 1);
    return faults.empty() ? std::nullopt : std::optional(std::move(faults.front().problem));
}

std::optional<std::uint64_t> indexRecordCount(SourceFile& index) {
    const std::uint64_t indexLength = index.length();
    std::uint64_t records = 0;
    std::uint64_t searchFrom = 0;
    while (searchFrom < indexLength) {
        const FindResult marker = index.find(mail::recordMarker, searchFrom, indexLength);
        if (marker.failure) {
            // The records met so far are not returned, as they would pass for the full count.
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

std::optional<FileProblem> loneMessageFileProblem(SourceFile& messages) {
    if (messages.length() == 0) {
        return problemOf(FileProblemKind::Empty);
    }
    return headerLineProblemAt(messages, 0, 0);
}

std::optional<FileProblem> addressBookProblem(SourceFile& addressBook) {
    if (addressBook.length() == 0) {
        return problemOf(FileProblemKind::Empty);
    }
    if (!beginsWith(addressBook, addressBookSignatureOffset, addressBookSignature)) {
        return problemOf(FileProblemKind::NoAddressBookSignature);
    }
    // Tested before the subtraction below, which would wrap for a shorter file. A header with no
    // records after it passes.
    if (addressBook.length() < addressBookHeaderSize) {
        return problemOf(FileProblemKind::HeaderCut);
    }
    // Records lie back to back after the header: a length between them is a cut record.
    const std::uint64_t recordBytes = addressBook.length() - addressBookHeaderSize;
    // Two whole records and 5 more bytes are reported as record 3 with 5 bytes present.
    if (const std::uint64_t partial = recordBytes % addressRecordSize; partial != 0) {
        return FileProblem{FileProblemKind::ContactRecordCut,
                           recordBytes / addressRecordSize + 1,
                           partial,
                           0,
                           addressRecordSize,
                           {}};
    }
    std::vector<std::byte> record(addressRecordSize);
    for (std::uint64_t number = 0; number < recordBytes / addressRecordSize; ++number) {
        const std::uint64_t offset = addressBookHeaderSize + number * addressRecordSize;
        const std::optional<std::size_t> read = addressBook.readAt(offset, record);
        if (!read || *read != record.size()) {
            return FileProblem{
                FileProblemKind::ContactRecordUnreadable, number + 1, offset, 0, 0, {}};
        }
        if (const std::optional<std::size_t> fault = contactRecordFault(record)) {
            // The place given here is counted from the start of the record, while an unreadable
            // record gives its offset in the file.
            return FileProblem{FileProblemKind::ContactRecordJunk, number + 1, *fault, 0, 0, {}};
        }
    }
    return std::nullopt;
}

std::optional<FileProblem> storeDatabaseProblem(SourceFile& database) {
    // The length is spelled out because the NUL belongs to the signature; a view made from the
    // literal alone would stop before it.
    static constexpr std::string_view signature{"SQLite format 3\0", 16};
    if (!beginsWith(database, 0, signature)) {
        return problemOf(FileProblemKind::NoDatabaseHeader);
    }
    std::array<std::byte, 100> header{};
    const std::optional<std::size_t> read = database.readAt(0, header);
    if (!read || *read < header.size()) {
        return problemOf(FileProblemKind::HeaderCut);
    }
    // SQLite stores its header numbers with the high byte first: the bytes 0x10 0x00 give 4096.
    const auto bigEndian = [&header](std::size_t at, std::size_t bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            value = value << 8 | std::to_integer<std::uint64_t>(header[at + i]);
        }
        return value;
    };
    // Two bytes cannot hold 65536, so the format writes that page size as 1.
    const std::uint64_t pageSize = bigEndian(16, 2) == 1 ? 65536 : bigEndian(16, 2);
    const std::uint64_t pages = bigEndian(28, 4);
    // The page count is kept up to date only when the change counter matches the one beside
    // it; an older writer's file has no count to check against.
    if (pages == 0 || bigEndian(24, 4) != bigEndian(92, 4)) {
        return std::nullopt;
    }
    // A longer file fails as well as a shorter one: 10 pages of 4096 bytes must make exactly
    // 40960. The product stays far below 64 bits, at most 65536 times a 32-bit count.
    if (pageSize * pages != database.length()) {
        return FileProblem{
            FileProblemKind::DatabaseSizeDiffers, 0, database.length(), pageSize * pages, 0, {}};
    }
    return std::nullopt;
}

std::vector<RecordFault> storeMessageFileFaults(SourceFile& messages,
                                                std::span<const MessageExtent> mails,
                                                std::size_t maxFaults) {
    std::vector<RecordFault> faults;
    std::uint64_t record = 0;
    for (const MessageExtent& mail : mails) {
        // The number is the mail's place in `mails`, from 1, and not an id from the database.
        ++record;
        const std::uint64_t end = mail.start + std::min(mail.size, UINT64_MAX - mail.start);
        std::optional<FileProblem> problem;
        // The start is compared first, so that the subtraction after it cannot wrap. A mail of 400
        // bytes at 700 in a file of 1000 fails on the second test.
        if (mail.start > messages.length() || mail.size > messages.length() - mail.start) {
            problem = FileProblem{
                FileProblemKind::RecordPastMessageFile, record, 0, messages.length(), end, {}};
        } else {
            problem = headerLineProblemAt(messages, mail.start, record);
        }
        if (problem) {
            // The database places its mails in any order: past the last fault kept, nothing
            // of the file is taken as checked.
            const bool last = faults.size() + 1 >= maxFaults;
            faults.push_back(
                {std::move(*problem), {last ? 0 : mail.start, last ? UINT64_MAX : end}});
            if (last) {
                break;
            }
        }
    }
    return faults;
}

std::optional<FileProblem> storeMessageFileProblem(SourceFile& messages,
                                                   std::span<const MessageExtent> mails) {
    std::vector<RecordFault> faults = storeMessageFileFaults(messages, mails, 1);
    return faults.empty() ? std::nullopt : std::optional(std::move(faults.front().problem));
}

// A copy that is not proven keeps its state and its reason, whatever the check found. A Damaged
// one that still counts as proven keeps its reason too and only gets the flag, so `problem` is
// written only on a proven copy that was not Damaged before.
void applyFormatCheck(FoundFile& file, const std::optional<FileProblem>& problem) {
    if (problem && provenCopy(file) && file.state == FileState::Damaged) {
        file.failedFormatCheck = true; // the cut is the reason shown; the copy is not proven
    } else if (problem && provenCopy(file)) {
        file.state = FileState::Damaged;
        file.problem = *problem;
    }
}

void applyRecordFaults(FoundFile& file, std::vector<RecordFault> faults) {
    // Asked before applyFormatCheck, which can set the state to Damaged and so may change the
    // answer.
    const bool ownBytes = provenCopy(file);
    // The first problem is copied, not moved, because the whole list is still needed below.
    applyFormatCheck(file, faults.empty() ? std::nullopt : std::optional(faults.front().problem));
    if (ownBytes) {
        file.recordFaults = std::move(faults);
    }
}

} // namespace kelvane
