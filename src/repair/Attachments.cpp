#include "repair/Attachments.h"

#include "job/OutputNames.h"

#include <algorithm>
#include <array>
#include <set>

namespace kelvane {

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
    });
}

std::filesystem::path attachmentStoreFor(const std::filesystem::path& messageFilePath) {
    return messageFilePath.parent_path() / attachmentStoreName;
}

AttachmentListing listAttachments(StoreFolder& store, SourceFile& messageFile,
                                  const MailItem& mail) {
    AttachmentListing found;
    // A part names its file in name="..." and often again in filename="...", whose tail the
    // same pattern matches: one file is listed once. Only names listed are kept here, so the
    // set is no larger than the store.
    std::set<std::string, std::less<>> listedNames;
    const std::uint64_t fileLength = messageFile.length();
    // Only the message's own bytes are searched; a size past the end of the file stops there.
    const std::uint64_t messageEnd =
        mail.start + std::min(mail.size, fileLength - std::min(mail.start, fileLength));

    std::uint64_t searchFrom = mail.start;
    for (std::size_t occurrence = 0; occurrence < maxNameOccurrencesPerMessage; ++occurrence) {
        const FindResult pattern = messageFile.find(attachmentNamePattern, searchFrom, messageEnd);
        if (!pattern.byteOffset) {
            found.failure = pattern.failure;
            break;
        }
        const std::uint64_t nameStart = *pattern.byteOffset + attachmentNamePattern.size();
        const FindResult quote = messageFile.find("\"", nameStart, messageEnd);
        if (!quote.byteOffset) {
            // The name runs past the message's end: nothing more in this message.
            found.failure = quote.failure;
            break;
        }
        searchFrom = *quote.byteOffset;
        const std::uint64_t nameLength = *quote.byteOffset - nameStart;
        if (nameLength == 0 || nameLength >= attachmentNameLimit) {
            continue;
        }
        std::array<char, attachmentNameLimit> nameBytes{};
        const std::optional<std::size_t> read = messageFile.readAt(
            nameStart, std::as_writable_bytes(std::span(nameBytes).first(nameLength)));
        if (!read || *read != nameLength) {
            found.failure = ReadFailure{nameStart};
            break;
        }
        const std::string_view name(nameBytes.data(), nameLength);
        if (!isPlainFileName(name) || listedNames.contains(name)) {
            continue;
        }
        const std::optional<std::uint64_t> length = store.regularFileLength(name);
        if (!length) {
            if (std::optional<std::string> why = store.whyNotRead(name)) {
                listedNames.emplace(name);
                found.attachments.push_back({std::string(name), 0, std::move(*why)});
            }
            continue; // named in the message but not in the store: not listed
        }
        listedNames.emplace(name);
        found.attachments.push_back({std::string(name), *length, {}});
    }
    return found;
}

} // namespace kelvane
