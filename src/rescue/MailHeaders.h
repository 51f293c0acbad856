// The few header fields a list of recovered mails shows: the sender, the date and the subject,
// read from a mail's header block as they stand (folded lines joined, nothing decoded).
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

struct MailHeaders {
    std::string from;
    std::string date;
    std::string subject;
};

// Each field's first occurrence in the header block (up to the first blank line), at most
// maxHeaderValueBytes long; missing fields stay empty.
MailHeaders readMailHeaders(std::string_view mail);

inline constexpr std::size_t maxHeaderValueBytes = 200;

} // namespace kelvane
