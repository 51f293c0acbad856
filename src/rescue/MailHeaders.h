// The few header fields a list of recovered mails shows: the sender, the date and the subject,
// read from a mail's header block as they stand (folded lines joined, nothing decoded).
#pragma once

#include <cstddef>
#include <optional>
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

// The length of the header block, up to and with its blank line; nothing when `mail` ends
// before one.
std::optional<std::size_t> headerBlockLength(std::string_view mail);

} // namespace kelvane
