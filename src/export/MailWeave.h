// Weaves a stored mail into a complete one. IncrediMail keeps attachments out of line: the part
// that held one keeps a single placeholder line "----------[%ImFilePath%]----------NAME", NAME
// being the file in the store's Attachments folder, and a multipart Content-Type names its
// boundary in "imbndary=..." instead of "boundary=". Weaving puts each file's bytes back in
// the part's transfer encoding (base64 when the part names none: the part's header then says
// so), and names the boundary the mail really uses. Everything else stays byte for byte; a mail
// without placeholder lines is returned as it is.
//
// The mail is untrusted: placeholders in a header, names that lead outside the store, a name
// given again, parts without headers, many names of one large file. Each is left as it stands
// and said why. The woven mail goes out in pieces as it is made, each file read in chunks and
// encoded on the way, and one mail weaves at most a set number of attachment bytes: a file
// that would pass it is left out, its part saying so in a short text.
#pragma once

#include "platform/StoreFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view placeholderPrefix = "----------[%ImFilePath%]----------";
// Names in the texts are cut to this many bytes.
inline constexpr std::size_t shownNameLimit = 200;
// The attachment bytes one mail may weave in: mail programs refuse far smaller mails, and every
// name of one file (hard links, the same name in many parts) weaves it again.
inline constexpr std::uint64_t defaultWovenBytesLimit = std::uint64_t{256} << 20;

struct WeaveLimits {
    std::uint64_t wovenBytesLimit = defaultWovenBytesLimit;
};

// Where the woven mail goes, piece by piece in order.
class MailSink {
public:
    virtual ~MailSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// What one weave did. The texts name each file once per mail and why, with " (N times)" when
// its placeholders said the same more than once.
struct WeaveReport {
    std::size_t attachmentsWoven = 0;       // files woven whole
    std::uint64_t attachmentBytesWoven = 0; // their bytes, and those of any cut short
    // Files named by a placeholder that are not in the store; the placeholder stays in the mail.
    std::vector<std::string> missingAttachments;
    // Other placeholders left as they stand, each with why ("NAME: the name leads outside the
    // attachment store").
    std::vector<std::string> placeholdersLeft;
    // Files not woven because the mail would pass its limit: "NAME (SIZE): left out ...".
    std::vector<std::string> attachmentsLeftOut;
    // Files whose reading failed midway: woven up to there, and not counted.
    std::vector<std::string> readFailures;
};

struct WovenMail : WeaveReport {
    std::string bytes;
};

// `store` is the Attachments folder of the mail's store; null when there is none, which leaves
// every file missing.
WeaveReport weaveMail(std::string_view mail, StoreFolder* store, MailSink& sink,
                      const WeaveLimits& limits = {});
// The same, the woven mail held in memory.
WovenMail weaveMail(std::string_view mail, StoreFolder* store, const WeaveLimits& limits = {});

// The name as a text shows it: cut to shownNameLimit bytes, with the full length said.
std::string shownName(std::string_view name);
// "512 bytes", "256 MiB", "1.5 GiB": one decimal unless a whole number of units, cut rather
// than rounded up.
std::string shownByteSize(std::uint64_t byteCount);

} // namespace kelvane
