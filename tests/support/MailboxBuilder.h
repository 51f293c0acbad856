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
    // Bytes at the end of the index, after the entries.
    MailboxBuilder& indexTail(std::string bytes);

    std::string indexBytes() const;
    const std::string& messageFileBytes() const { return messageFile; }

    // Writes <name>.imh, <name>.imm and Attachments/ into `folder`.
    MailboxFiles write(const std::filesystem::path& folder, std::string_view name = "Inbox") const;

private:
    std::string messageFile;
    std::vector<std::uint32_t> entrySizes;
    std::string indexEnd;
    std::map<std::string, std::string> attachments;
    bool hasSignature = true;
};

std::string indexSignatureBytes();
// One index entry as the walk finds it: filler, the marker, the size, filler.
std::string indexEntryBytes(std::uint32_t size);

} // namespace kelvane::test
