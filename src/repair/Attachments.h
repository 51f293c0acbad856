// The attachments of a listed mail. A message names its attachments in name="..." parameters;
// IncrediMail keeps each one as a file of that name in the "Attachments" folder beside the
// message file. The names come from the message bytes and are untrusted: only plain file
// names are looked up, so nothing outside the attachment store is read and nothing outside
// the output folder is written.
#pragma once

#include "platform/StoreFolder.h"
#include "repair/MailItem.h"
#include "repair/SourceFile.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view attachmentNamePattern = "name=\"";
inline constexpr std::string_view attachmentStoreName = "Attachments";
// A name this long or longer is not taken.
inline constexpr std::size_t attachmentNameLimit = 2000;
// A hostile message could repeat the pattern millions of times; each occurrence costs a look
// at the file system, so one message is searched for this many occurrences at most.
inline constexpr std::size_t maxNameOccurrencesPerMessage = 65536;

// True for a name that stays in the folder it is joined to: not empty, not "." or "..", no
// separator of either kind, no drive or stream colon, no control characters.
bool isPlainFileName(std::string_view name);

// The attachment store of a message file: "Attachments" in the message file's folder.
std::filesystem::path attachmentStoreFor(const std::filesystem::path& messageFilePath);

struct AttachmentListing {
    std::vector<AttachmentItem> attachments;
    std::optional<ReadFailure> failure;
};

// Finds the attachments of `mail` in the order its message first names them, each file once:
// a name given again (filename="..." after name="...", or in a later part) adds nothing. Only
// plain names of regular files right in `store` (the message file's attachment store) are
// found: a link as the store or as a file in it is passed over.
AttachmentListing listAttachments(StoreFolder& store, SourceFile& messageFile,
                                  const MailItem& mail);

} // namespace kelvane
