// The dates of a mail's header ("Fri, 3 Mar 2006 09:05:07 +0100") as moments in UTC, and the
// texts made of them: the asctime an mbox "From " line carries ("Fri Mar  3 08:05:07 2006") and
// the date a file name sorts by ("2006-03-03 0805"). The fields are untrusted: anything that is
// no plausible date gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The moment a Date field names, in Unix seconds.
std::optional<std::int64_t> unixTimeOfMailDate(std::string_view dateField);

// When a mail was sent, by its header block: its Date field, else the time its top Received
// field gives.
std::optional<std::int64_t> sentTimeOf(std::string_view headerBlock);

std::string asctimeOf(std::int64_t unixTime);
std::optional<std::string> asctimeOfMailDate(std::string_view dateField);

// "2006-03-03 0805": no colon, which some file systems refuse, and text order is time order.
std::string sortableTimeOf(std::int64_t unixTime);

} // namespace kelvane
