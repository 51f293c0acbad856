// The file a placeholder line names, read from the attachment store. The name comes from the
// mail and is untrusted: it may hold '\' sub-paths, end in '.' (which Windows drops from file
// names), or be in encoded words. Only names that stay inside the store are looked up, each
// level a plain name reached without following a link, through the store's own rules.
#pragma once

#include "platform/StoreFolder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Sub-paths deeper than this are not followed.
inline constexpr std::size_t maxAttachmentPathLevels = 16;
// An attachment larger than this is not woven into its mail (the mail is held in memory).
inline constexpr std::uint64_t maxWovenAttachmentBytes = std::uint64_t{1} << 30;

enum class StoredAttachmentOutcome {
    Read,
    Missing, // no file of that name in the store
    Refused, // the name leads outside the store, or is no name at all
    NotRead, // there, but a link, a folder, too large, or a read failed
};

struct StoredAttachment {
    StoredAttachmentOutcome outcome = StoredAttachmentOutcome::Missing;
    std::string bytes;
    std::string storeName; // the name it was found under (its levels joined by '\')
    std::string reason;    // for Refused and NotRead
};

// Reads the file `name` names from `store`: as written first, then without trailing dots and
// blanks, then decoded from encoded words (both ways).
StoredAttachment readStoredAttachment(StoreFolder& store, std::string_view name);

} // namespace kelvane
