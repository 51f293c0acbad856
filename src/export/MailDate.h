// The Date field of a mail ("Fri, 3 Mar 2006 09:05:07 +0100") as the asctime text an mbox
// "From " line carries, in UTC ("Fri Mar  3 08:05:07 2006"). The field is untrusted: anything
// that is no plausible date gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

std::optional<std::string> asctimeOfMailDate(std::string_view dateField);

} // namespace kelvane
