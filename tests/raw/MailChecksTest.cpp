// The byte tests the mail carver accepts a message by, at the edges where they could slip: a
// pattern cut off by the end of the bytes, letters past the sector, text after a zero byte, the
// longest header field name, text that only looks like a header block.
#include "raw/MailChecks.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kelvane {
namespace {

using Check = std::function<bool(mail::Bytes, std::size_t)>;

// The result points into the text and owns nothing, so the text must outlive it; the rows below
// keep theirs until the test ends.
mail::Bytes bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// All checks are brought to one signature, bytes and an offset, so that a single table can hold
// rows for each of them.
TEST(MailChecks, acceptOnlyWhatTheirRuleSays) {
    const Check header = mail::hasHeaderPatternAt;
    const Check mime = mail::hasMimeLetterAt;
    // As the carver calls it: on the first sector of bytes read further.
    const Check mimeInSector = [](mail::Bytes bytes, std::size_t k) {
        // The row using this has 510 + 4 = 514 bytes. The M and E at 512 and 513 are in their
        // places for offset 510, but the cut removes them.
        return mail::hasMimeLetterAt(bytes.first(512), k);
    };
    // This check looks at the bytes as a whole, so the offset is dropped and its rows give 0.
    const Check names = [](mail::Bytes bytes, std::size_t) {
        return mail::namesIncrediMail(bytes);
    };
    const Check block = mail::beginsHeaderBlock;
    const std::string sector(512, 'x');
    struct Row {
        const char* name;
        Check check;
        std::string bytes;
        std::size_t offset;
        bool expected;
    };
    // Texts with a zero byte inside are built with an explicit length, 19 for "a", the zero and
    // the 17 characters of the sender text, because a string made from the pointer alone would end
    // at the zero. Several rows come in pairs around a limit, such as field names of 76 and 77
    // characters. The rows with an offset at or past the end expect a plain false.
    const Row rows[] = {
        {"Date pattern", header, "..MIME-Version: 1.0\r\nDate: Mon", 2, true},
        {"Message-Id pattern", header, "MIME-Version: 1.0\r\nMessage-Id: <1@x>", 0, true},
        {"another first header", header, "MIME-Version: 1.0\r\nFrom: a", 0, false},
        {"pattern cut off by the end", header, "MIME-Version: 1.0\r\nDat", 0, false},
        {"offset past the end", header, "MIME", 9, false},
        {"M in its place", mime, "..M.", 2, true},
        {"only E in its place", mime, "...E", 0, true},
        {"letters out of place", mime, "IMEM", 0, false},
        {"letters past the sector do not count", mimeInSector, sector.substr(0, 510) + "xxME", 510,
         false},
        {"sender", names, "Subject: a\r\nFrom: IncrediMail <a@b>", 0, true},
        {"mailer", names, "X-Mailer: IncrediMail 2.0", 0, true},
        {"name after a zero byte", names, std::string("a\0From: IncrediMail", 19), 0, false},
        {"header block", block, "From: a@b\r\nSubject: hi\r\n\r\nbody", 0, true},
        {"header block at the offset", block, "xx\r\nTo: a\r\n\r\n", 4, true},
        {"folded continuation lines", block, "Received: from a\r\n\tby b\r\n  c\r\n\r\n", 0, true},
        {"names in any case, lines ending in LF", block, "message-id: <1@x>\nX-A: b\n\n", 0, true},
        {"well-formed up to the end of the bytes", block, "Date: Mon\r\nX-Long: aaa", 0, true},
        {"no header every mail has", block, "Meeting-notes: buy milk\r\n\r\nand eggs", 0, false},
        {"a text line before the blank line", block,
         "Meeting-notes: buy milk\r\nSubject: x\r\n"
         "bring the slides\r\n\r\n",
         0, false},
        {"a continuation first", block, " From: a\r\n\r\n", 0, false},
        {"a blank line first", block, "\r\nFrom: a\r\n\r\n", 0, false},
        {"a zero byte in a value", block, std::string("From: a\0b\r\n\r\n", 14), 0, false},
        {"empty field name", block, ": a\r\nFrom: b\r\n\r\n", 0, false},
        {"space in the field name", block, "Sub ject: a\r\nFrom: b\r\n\r\n", 0, false},
        {"76-character field name", block, std::string(76, 'X') + ": a\r\nTo: b\r\n\r\n", 0, true},
        {"77-character field name", block, std::string(77, 'X') + ": a\r\nTo: b\r\n\r\n", 0, false},
        {"offset at the end", block, "To: a", 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.check(bytesOf(row.bytes), row.offset), row.expected);
    }
}

} // namespace
} // namespace kelvane
