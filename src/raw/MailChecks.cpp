/*
 * Byte tests that decide whether disk data looks like an index or a mail. The pattern and
 * signature tests look at one position, the letter and client tests are the carver's check on a
 * candidate, and the header block test walks line by line through a message's first bytes. They
 * keep no state and read nothing themselves, so each answer rests on the bytes passed in.
 */
#include "raw/MailChecks.h"

#include "job/ByteView.h"
#include "job/MailIndexLayout.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace kelvane::mail {

bool hasIndexSignatureAt(Bytes bytes, std::size_t offset) {
    return hasIndexSignature(ByteView(bytes), offset);
}

bool hasHeaderPatternAt(Bytes bytes, std::size_t offset) {
    // Scans ask at every sector start, and almost none begins with the stem's first letter.
    if (offset >= bytes.size() || std::to_integer<char>(bytes[offset]) != headerPatternStem[0]) {
        return false;
    }
    const ByteView view(bytes);
    return view.matches(offset, headerPatternDate) || view.matches(offset, headerPatternMessageId);
}

// One letter in its own place is enough. Places past the sector's end are skipped: with k = 510 in
// a 512-byte sector only 'M' and 'I' can match.
bool hasMimeLetterAt(Bytes sector, std::size_t k) {
    constexpr std::string_view letters = "MIME";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (k + i < sector.size() && std::to_integer<char>(sector[k + i]) == letters[i]) {
            return true;
        }
    }
    return false;
}

bool namesIncrediMail(Bytes bytes) {
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    std::string_view text(first, bytes.size());
    // Without a zero byte, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    return text.find(incrediMailFrom) != std::string_view::npos ||
           text.find(incrediMailXMailer) != std::string_view::npos;
}

namespace {

bool isFieldNameCharacter(unsigned char c) {
    return c > ' ' && c <= '~' && c != ':';
}

bool isValueCharacter(unsigned char c) {
    // Bytes from 0x80 up pass, so unencoded 8-bit text is accepted, while a zero byte fails the
    // block.
    return c == '\t' || (c >= ' ' && c != 0x7F);
}

bool isMailHeaderName(std::string_view name) {
    return std::any_of(
        std::begin(mailHeaderNames), std::end(mailHeaderNames), [name](std::string_view known) {
            // The four-iterator form also compares lengths, so a mere prefix of a known name does
            // not match.
            return std::equal(name.begin(), name.end(), known.begin(), known.end(),
                              [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) ==
                                         std::tolower(static_cast<unsigned char>(b));
                              });
        });
}

} // namespace

bool beginsHeaderBlock(Bytes bytes, std::size_t offset) {
    if (offset >= bytes.size()) {
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool inHeader = false; // a header line has begun, so a continuation may follow
    bool namesMailHeader = false;
    std::size_t at = offset;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // A blank first line fails here, since no header has begun.
        if (line.empty()) {
            // The blank line ends the block; bytes that end here end it too.
            return inHeader && namesMailHeader;
        }
        std::size_t valueStart = 0;
        // A continuation line has no name, so valueStart stays 0 and the whole line is checked as
        // value.
        if (line.front() == ' ' || line.front() == '\t') {
            if (!inHeader) {
                return false;
            }
        } else {
            const std::size_t colon = line.find(':');
            if (colon == 0 || colon == std::string_view::npos || colon > longestHeaderFieldName ||
                !std::all_of(
                    line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return isFieldNameCharacter(static_cast<unsigned char>(c)); })) {
                return false;
            }
            // One known name anywhere in the block is enough; other well-formed names are allowed.
            namesMailHeader = namesMailHeader || isMailHeaderName(line.substr(0, colon));
            inHeader = true;
            valueStart = colon + 1;
        }
        if (!std::all_of(line.begin() + static_cast<std::ptrdiff_t>(valueStart), line.end(),
                         [](char c) { return isValueCharacter(static_cast<unsigned char>(c)); })) {
            return false;
        }
        // When no newline was found, this steps past the text's end and the loop stops.
        at = end + 1;
    }
    return inHeader && namesMailHeader;
}

} // namespace kelvane::mail
