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
    text += "Content-Type: text/plain\r\n\r\n" + mail.body;
    for (const std::string& name : mail.attachmentNames) {
        text += "--b1\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n";
    }
    text += "--b1--\r\n";
    return text;
}

MailboxBuilder& MailboxBuilder::message(std::string bytes) {
    entrySizes.push_back(static_cast<std::uint32_t>(bytes.size()));
    messageFile += bytes;
    return *this;
}

MailboxBuilder& MailboxBuilder::entryOnly(std::uint32_t size) {
    entrySizes.push_back(size);
    return *this;
}

MailboxBuilder& MailboxBuilder::looseBytes(std::string bytes) {
    messageFile += bytes;
    return *this;
}

MailboxBuilder& MailboxBuilder::attachment(std::string name, std::string bytes) {
    attachments[std::move(name)] = std::move(bytes);
    return *this;
}

MailboxBuilder& MailboxBuilder::withoutSignature() {
    hasSignature = false;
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
    return std::string(fillerBeforeEntry, indexFiller) + std::string("\0\0\x03\0", 4) +
           littleEndian32(size) + std::string(fillerAfterEntry, indexFiller);
}

std::string MailboxBuilder::indexBytes() const {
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
    std::filesystem::create_directories(files.attachments);
    for (const auto& [attachmentName, bytes] : attachments) {
        writeWholeFile(files.attachments / attachmentName, bytes);
    }
    return files;
}

} // namespace kelvane::test
