// The content transfer encodings a woven attachment is written in: the part's own, named in its
// Content-Transfer-Encoding field, or base64 when the part names none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

enum class TransferEncoding {
    Base64,
    QuotedPrintable,
    Identity, // 7bit, 8bit, binary: the bytes as they are
};

// The encoding a field value names, or nothing for one this writer does not know (uuencode
// and the like), whose part is then left as it is.
std::optional<TransferEncoding> transferEncodingNamed(std::string_view fieldValue);

// Lines of 76 characters, joined by `lineEnd`, with no line end after the last one.
std::string base64Lines(std::string_view bytes, std::string_view lineEnd);

// Quoted-printable lines of at most 76 characters: a CR LF pair is a line break of the text,
// any other control byte, '=' and bytes from 0x7F up are written as =XX, and so is a blank
// before a line break. No line end after the last line.
std::string quotedPrintable(std::string_view bytes, std::string_view lineEnd);

} // namespace kelvane
