// The content transfer encodings a woven attachment is written in: the part's own, named in its
// Content-Transfer-Encoding field, or base64 when the part names none. The encoder takes the
// bytes in pieces of any size and writes the same text as for the bytes given whole, so a file
// is encoded as it is read and never held whole.
#pragma once

#include <cstddef>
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

// Base64 is written in lines of 76 characters, joined by the line end, with no line end after
// the last one. Quoted-printable lines hold at most 76 characters: a CR LF pair is a line break
// of the text, any other control byte, '=' and bytes from 0x7F up are written as =XX, and so is
// a blank before a line break; no line end after the last line.
class TransferEncoder {
public:
    TransferEncoder(TransferEncoding encoding, std::string_view lineEnd)
        : encoding(encoding), lineEnd(lineEnd) {}

    // Appends the text of `bytes` to `text`; a few bytes may wait for the next piece.
    void put(std::string_view bytes, std::string& text);
    // Appends the text of the bytes still waiting: the encoding's end.
    void finish(std::string& text);

private:
    void putBase64Group(unsigned group, std::size_t byteCount, std::string& text);
    // Encodes `bytes` from the start; unless `isLast`, stops where a byte still needs the two
    // after it to be seen. The count of bytes encoded.
    std::size_t putQuoted(std::string_view bytes, bool isLast, std::string& text);

    TransferEncoding encoding;
    std::string lineEnd;
    std::size_t column = 0;
    std::string waiting; // at most two bytes
};

// The whole of `bytes` in one encoding.
std::string base64Lines(std::string_view bytes, std::string_view lineEnd);
std::string quotedPrintable(std::string_view bytes, std::string_view lineEnd);

} // namespace kelvane
