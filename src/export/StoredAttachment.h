// The file a placeholder line names, read from the attachment store. The name comes from the
// mail and is untrusted: it may hold '\' sub-paths, end in '.' (which Windows drops from file
// names), or be in encoded words. Only names that stay inside the store are looked up, each
// level a plain name reached without following a link, through the store's own rules.
#pragma once

#include "platform/StoreFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Sub-paths deeper than this are not followed.
inline constexpr std::size_t maxAttachmentPathLevels = 16;

enum class StoredAttachmentOutcome {
    Found,
    Missing, // no file of that name in the store
    Refused, // the name leads outside the store, or is no name at all
    NotRead, // there, but a link, a folder, or it could not be opened
};

struct StoredAttachment {
    StoredAttachmentOutcome outcome = StoredAttachmentOutcome::Missing;
    std::uint64_t byteSize = 0; // when found, its length then
    std::string storeName;      // the name it was found under (its levels joined by '\')
    std::string reason;         // for Refused and NotRead
};

// Looks up the file `name` names in `store`: as written first, then without trailing dots and
// blanks, then decoded from encoded words (both ways). Nothing is read and nothing stays open:
// a mail may name more files than may be open at once.
StoredAttachment findStoredAttachment(StoreFolder& store, std::string_view name);

// A found file opened for reading, with the folders it was reached through (a reader may
// read from its folder).
struct OpenedAttachment {
    std::vector<std::unique_ptr<StoreFolder>> folders;
    std::unique_ptr<FileReader> reader; // null, with the reason, when it cannot be opened
    std::string failure;
};
OpenedAttachment openStoredAttachment(StoreFolder& store, std::string_view storeName);

} // namespace kelvane
