// One mail as an mboxrd entry: a "From " line with the sender's address and the date, the mail
// with every line that matches ">*From " given one more '>', and a blank line. The mail's own
// line ends (CR LF) are kept; the blank line is a single LF, which readers take as the gap
// between two mails rather than as a line of the mail.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Used when the mail names no sender, or no date that reads as one.
inline constexpr std::string_view unknownMboxSender = "MAILER-DAEMON";
inline constexpr std::string_view unknownMboxDate = "Thu Jan  1 00:00:00 1970";

// "From alice@example.org Fri Mar  3 08:05:07 2006\n", from the mail's header block: its
// Date field, else the date of its top Received field.
std::string mboxFromLine(std::string_view mail);

// Appends the mail's entry (its From line, the quoted mail, the blank line) to `mbox`.
void appendMboxEntry(std::string_view mail, std::string& mbox);

} // namespace kelvane
