// Weaves a stored mail into a complete one. IncrediMail keeps attachments out of line: the part
// that held one keeps a single placeholder line "----------[%ImFilePath%]----------NAME", NAME
// being the file in the store's Attachments folder, and a multipart Content-Type names its
// boundary in "imbndary=..." instead of "boundary=". Weaving puts each file's bytes back in
// the part's transfer encoding (base64 when the part names none: the part's header then says
// so), and names the boundary the mail really uses. Everything else stays byte for byte; a mail
// without placeholder lines is returned as it is.
//
// The mail is untrusted: placeholders in a header, names that lead outside the store, a name
// given again, parts without headers. Each is left as it stands and said why; the work is
// bounded by the mail and the files it names (each file is read once).
#pragma once

#include "platform/StoreFolder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view placeholderPrefix = "----------[%ImFilePath%]----------";
// Names in the texts are cut to this many bytes.
inline constexpr std::size_t shownNameLimit = 200;

struct WovenMail {
    std::string bytes;
    std::size_t attachmentsWoven = 0;
    // Files named by a placeholder that are not in the store (each name once); the placeholder
    // stays in the mail.
    std::vector<std::string> missingAttachments;
    // Other placeholders left as they stand, each with why ("NAME: the name leads outside the
    // attachment store").
    std::vector<std::string> placeholdersLeft;
};

// `store` is the Attachments folder of the mail's store; null when there is none, which leaves
// every file missing.
WovenMail weaveMail(std::string_view mail, StoreFolder* store);

// The name as a text shows it: cut to shownNameLimit bytes, with the full length said.
std::string shownName(std::string_view name);

} // namespace kelvane
