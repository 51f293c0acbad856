// Builds IncrediMail files for tests by code: message index (.imh) and message file (.imm)
// pairs with an "Attachments" folder. Address books are built by support/AddressBookBytes.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::test {

// A mail as IncrediMail stores it: CR LF header lines, a blank line, the body. Each name
// becomes a MIME part header that names it with name="...".
struct MailText {
    std::optional<std::string> from = "Alice <alice@example.org>";
    std::optional<std::string> date = "Fri, 3 Mar 2006 09:05:07 +0100";
    std::string subject = "Hello";
    std::vector<std::string> attachmentNames;
    std::string body = "Body text.\r\n";
    bool mimeVersion = true; // with a "MIME-Version: 1.0" line
};
std::string mailText(const MailText& mail);

// What a whole index record says of its mail (job/MailIndexLayout.h).
struct RecordFields {
    bool isDeleted = false;
    std::string to = "bob@example.org";
    std::string from = "Alice <alice@example.org>";
    std::string subject = "Hello"; // UTF-8; stored as UTF-16 in a "V#05" index
    // "V#05" only: when not empty, the Subject's units exactly as stored (lone surrogates...).
    std::u16string subjectUnits;
    std::uint32_t sentTime = 1141373107; // Fri, 3 Mar 2006 08:05:07 UTC
    std::uint32_t receivedTime = 1141373110;
    std::string popServer = "pop.example.org";
    // The message offset the record states; nothing: where the sizes before it end.
    std::optional<std::uint32_t> statedOffset;
};

// One whole record: `lead` is its first 4 bytes (the version in the first record).
std::string indexRecordBytes(std::string_view lead, const RecordFields& fields, bool isUtf16,
                             std::uint32_t size, std::uint32_t offset);

struct MailboxFiles {
    std::filesystem::path index;
    std::filesystem::path messages;
    std::filesystem::path attachments;
};

class MailboxBuilder {
public:
    // Adds a message; its index entry gives its true size.
    MailboxBuilder& message(std::string bytes);
    // Adds an index entry with a size of its own, and no message bytes.
    MailboxBuilder& entryOnly(std::uint32_t size);
    // Bytes of the message file that no entry describes (after the messages so far).
    MailboxBuilder& looseBytes(std::string bytes);
    MailboxBuilder& attachment(std::string name, std::string bytes);
    MailboxBuilder& withoutSignature();
    // Whole records from here on (the index then begins with the first record, whose lead is
    // the version), "V#04" or, with `isUtf16`, "V#05".
    MailboxBuilder& wholeRecords(bool isUtf16 = false);
    // Adds a message whose whole record says `fields`.
    MailboxBuilder& message(std::string bytes, RecordFields fields);
    // Bytes at the end of the index, after the entries.
    MailboxBuilder& indexTail(std::string bytes);

    std::string indexBytes() const;
    const std::string& messageFileBytes() const { return messageFile; }

    // Writes <name>.imh, <name>.imm and Attachments/ into `folder`.
    MailboxFiles write(const std::filesystem::path& folder, std::string_view name = "Inbox") const;

private:
    std::string messageFile;
    std::vector<std::uint32_t> entrySizes;
    std::vector<RecordFields> entryFields;
    std::optional<bool> wholeRecordsUtf16; // set: whole records
    std::string indexEnd;
    std::map<std::string, std::string> attachments;
    bool hasSignature = true;
};

std::string indexSignatureBytes();
// One index entry as the walk finds it: filler, the marker, the size, filler.
std::string indexEntryBytes(std::uint32_t size);

} // namespace kelvane::test
