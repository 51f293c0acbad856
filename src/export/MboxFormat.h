// One mail as an mboxrd entry: a "From " line with the sender's address and the date, the mail
// with every line that matches ">*From " given one more '>', and a blank line. The mail's own
// line ends (CR LF) are kept; the blank line is a single LF, which readers take as the gap
// between two mails rather than as a line of the mail.
#pragma once

#include <cstddef>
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

// The quoted mail and the entry's end, from the mail given in pieces of any size: the start
// of a line waits until it shows whether it is a From line.
class MboxQuoting {
public:
    void put(std::string_view piece, std::string& mbox);
    // The line end the mail lacks, if any, and the blank line.
    void finish(std::string& mbox);

private:
    void putLineStart(std::string& mbox);

    // A line start that may still become ">*From ": its '>' and the bytes of "From " so far.
    std::size_t heldQuotes = 0;
    std::size_t heldFromBytes = 0;
    bool isInLine = false; // past a line start that decided
    bool isEmpty = true;
    char lastByte = 0;
};

} // namespace kelvane
