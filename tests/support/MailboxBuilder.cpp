/*
 * Collects messages, index entries and attachments through chained calls and turns them into the
 * files of a mailbox. Sizes and record fields go into two lists of equal length, while message
 * bytes go into one running string, so index and message file can be made to disagree. Nothing
 * reaches the disk until write, which asks indexBytes for the index in one of two forms: short
 * entries that carry a size, or whole records with addresses, times and offsets.
 */
#include "support/MailboxBuilder.h"

#include "repair/AddressRecord.h"
#include "support/TempDir.h"

namespace kelvane::test {

namespace {

// Filler around index entries: anything but the marker's bytes.
constexpr char indexFiller = '\x11';
constexpr std::size_t fillerBeforeEntry = 12;
constexpr std::size_t fillerAfterEntry = 20;

std::string littleEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// UTF-8 to UTF-16, for the texts tests write (valid UTF-8 only).
std::u16string utf16Of(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte: 0x1F, 0x0F and 0x07 for two, three and
        // four bytes. C3 A9 gives 3 here and 0xE9 after the loop.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (point >= 0x10000) {
            // Points above FFFF need a surrogate pair: 1F600 becomes D83D DE00.
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
    }
    return units;
}

} // namespace

std::string mailText(const MailText& mail) {
    std::string text = "Return-Path: <alice@example.org>\r\n";
    if (mail.from) {
        text += "From: " + *mail.from + "\r\n";
    }
    text += "To: bob@example.org\r\nSubject: " + mail.subject + "\r\n";
    if (mail.date) {
        text += "Date: " + *mail.date + "\r\n";
    }
    if (mail.mimeVersion) {
        text += "MIME-Version: 1.0\r\n";
    }
    text += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n";
    // The next boundary follows the body directly, so a body has to end with a line break for the
    // boundary to start a line.
    text += "Content-Type: text/plain\r\n\r\n" + mail.body;
    for (const std::string& name : mail.attachmentNames) {
        text += "--b1\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n";
    }
    text += "--b1--\r\n";
    return text;
}

MailboxBuilder& MailboxBuilder::message(std::string bytes) {
    return message(std::move(bytes), RecordFields{});
}

MailboxBuilder& MailboxBuilder::message(std::string bytes, RecordFields fields) {
    // Both lists grow together, as indexBytes pairs them by position.
    entryFields.push_back(std::move(fields));
    entrySizes.push_back(static_cast<std::uint32_t>(bytes.size()));
    messageFile += bytes;
    return *this;
}

MailboxBuilder& MailboxBuilder::entryOnly(std::uint32_t size) {
    // Adds nothing to the message file, yet the size still moves the offsets of later whole
    // records.
    entryFields.emplace_back();
    entrySizes.push_back(size);
    return *this;
}

MailboxBuilder& MailboxBuilder::looseBytes(std::string bytes) {
    // These bytes get no entry, and the offsets counted for whole records leave them out.
    messageFile += bytes;
    return *this;
}

MailboxBuilder& MailboxBuilder::attachment(std::string name, std::string bytes) {
    attachments[std::move(name)] = std::move(bytes);
    return *this;
}

MailboxBuilder& MailboxBuilder::withoutSignature() {
    // Matters for short entries only; whole records ignore it.
    hasSignature = false;
    return *this;
}

MailboxBuilder& MailboxBuilder::wholeRecords(bool isUtf16) {
    wholeRecordsUtf16 = isUtf16;
    return *this;
}

MailboxBuilder& MailboxBuilder::indexTail(std::string bytes) {
    indexEnd = std::move(bytes);
    return *this;
}

std::string indexSignatureBytes() {
    return std::string("\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E", 12);
}

std::string indexEntryBytes(std::uint32_t size) {
    // An entry is 40 bytes, 12 + 4 + 4 + 20, with the marker at 12 and the size at 16.
    return std::string(fillerBeforeEntry, indexFiller) + std::string("\0\0\x03\0", 4) +
           littleEndian32(size) + std::string(fillerAfterEntry, indexFiller);
}

std::string indexRecordBytes(std::string_view lead, const RecordFields& fields, bool isUtf16,
                             std::uint32_t size, std::uint32_t offset) {
    // A text is a four-byte count and then its units. In UTF-16 the count is of code units, not
    // bytes: bob takes 7 bytes in the plain form and 10 in the wide one. Units passed in replace
    // the converted text in the wide form and are ignored in the plain one.
    const auto text = [isUtf16](std::string_view utf8, const std::u16string& units) {
        std::u16string wide = units;
        if (isUtf16 && wide.empty()) {
            wide = utf16Of(utf8);
        }
        if (!isUtf16) {
            return littleEndian32(static_cast<std::uint32_t>(utf8.size())) + std::string(utf8);
        }
        std::string bytes = littleEndian32(static_cast<std::uint32_t>(wide.size()));
        for (const char16_t unit : wide) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    std::string record(lead);
    record += std::string("\x3C\x12\x08\x49\x17\x09\x45\x3E", 8);
    record += fields.isDeleted ? '\x02' : '\x01';
    record += std::string(25, '\x11');
    record +=
        text(fields.to, {}) + text(fields.from, {}) + text(fields.subject, fields.subjectUnits);
    record += littleEndian32(fields.sentTime) + littleEndian32(fields.receivedTime);
    record += std::string(4, '\x11');
    record += text(fields.popServer, {});
    // A stated offset wins over the counted one, so a record can point elsewhere.
    record += std::string(2, '\x11') + std::string("\0\0\x03\0", 4) + littleEndian32(size) +
              littleEndian32(fields.statedOffset.value_or(offset)) + std::string(4, '\x11');
    return record;
}

std::string MailboxBuilder::indexBytes() const {
    if (wholeRecordsUtf16) {
        std::string index;
        // The first record opens with this text, later ones with the size of the record before
        // them, its own four opening bytes included.
        std::string lead = *wholeRecordsUtf16 ? "V#05" : "V#04";
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < entrySizes.size(); ++i) {
            const std::string record =
                indexRecordBytes(lead, entryFields[i], *wholeRecordsUtf16, entrySizes[i], offset);
            lead = littleEndian32(static_cast<std::uint32_t>(record.size()));
            // Sizes 300 and 500 give offsets 0 and 300.
            offset += entrySizes[i];
            index += record;
        }
        return index + indexEnd;
    }
    // Filler as long as the signature keeps the entries at the same positions in both cases.
    std::string index = hasSignature ? indexSignatureBytes() : std::string(12, indexFiller);
    for (const std::uint32_t size : entrySizes) {
        index += indexEntryBytes(size);
    }
    return index + indexEnd;
}

MailboxFiles MailboxBuilder::write(const std::filesystem::path& folder,
                                   std::string_view name) const {
    MailboxFiles files;
    std::filesystem::create_directories(folder);
    files.index = folder / (std::string(name) + ".imh");
    files.messages = folder / (std::string(name) + ".imm");
    files.attachments = folder / "Attachments";
    writeWholeFile(files.index, indexBytes());
    writeWholeFile(files.messages, messageFile);
    // Made even without attachments. The mailbox name is not part of the path, so mailboxes
    // written into one folder share it.
    std::filesystem::create_directories(files.attachments);
    for (const auto& [attachmentName, bytes] : attachments) {
        writeWholeFile(files.attachments / attachmentName, bytes);
    }
    return files;
}

} // namespace kelvane::test
