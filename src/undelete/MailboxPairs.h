// Which found index goes with which found message file: the two lie in the same folder of the
// same volume and share their name before the extension (in any letter case). A deleted index
// takes a deleted message file before an allocated one, and the other way round, so that an
// old deleted mailbox and the live one of the same name stay apart.
#pragma once

#include "undelete/FoundFile.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kelvane {

struct MailboxPair {
    std::optional<std::size_t> index;       // into the found files
    std::optional<std::size_t> messageFile; // at least one of the two is set
};

// Every index with its message file, if any, then every message file left without an index.
std::vector<MailboxPair> pairMailboxes(const std::vector<FoundFile>& files);

// The file's name before its extension, and the folder part of its path.
std::string_view stemOf(std::string_view path);
std::string_view folderOf(std::string_view path);

} // namespace kelvane
