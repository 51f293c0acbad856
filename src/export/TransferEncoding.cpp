/*
 * Turns attachment bytes into the text of a content transfer encoding, piece by piece, and maps a
 * field value to the encoding it names. Base64 input goes through putBase64Group three bytes at a
 * time, quoted-printable input through putQuoted, and identity bytes are appended unchanged.
 * Between calls the encoder keeps unfinished bytes in waiting and the current line's length in
 * column, so the way the input is cut up does not show in the text. Call put as often as needed,
 * then finish once: without it the last one or two bytes can be missing.
 */
#include "export/TransferEncoding.h"

#include "export/MimeHeader.h"

namespace kelvane {

namespace {

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t base64LineLength = 76;
// A soft line break's '=' takes the 76th place.
constexpr std::size_t quotedLineLength = 75;
constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Goes through unsigned char because plain char may be signed: 0xE9 would turn negative and spoil
// the shifts and the table index.
unsigned byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

std::string encodedWhole(TransferEncoding encoding, std::string_view bytes,
                         std::string_view lineEnd) {
    TransferEncoder encoder(encoding, lineEnd);
    std::string text;
    encoder.put(bytes, text);
    encoder.finish(text);
    return text;
}

} // namespace

std::optional<TransferEncoding> transferEncodingNamed(std::string_view fieldValue) {
    const std::string name = unfoldedValue(fieldValue);
    if (equalsIgnoringCase(name, "base64")) {
        return TransferEncoding::Base64;
    }
    if (equalsIgnoringCase(name, "quoted-printable")) {
        return TransferEncoding::QuotedPrintable;
    }
    if (equalsIgnoringCase(name, "7bit") || equalsIgnoringCase(name, "8bit") ||
        equalsIgnoringCase(name, "binary")) {
        return TransferEncoding::Identity;
    }
    return std::nullopt;
}

// The bytes sit at the top of the 24 bits: a lone 'M' (0x4D) arrives as 0x4D0000, gives indices 19
// and 16, and is written "TQ==".
void TransferEncoder::putBase64Group(unsigned group, std::size_t byteCount, std::string& text) {
    const char characters[4] = {base64Alphabet[(group >> 18) & 63],
                                base64Alphabet[(group >> 12) & 63],
                                byteCount > 1 ? base64Alphabet[(group >> 6) & 63] : '=',
                                byteCount > 2 ? base64Alphabet[group & 63] : '='};
    for (const char c : characters) {
        // Breaking before the 77th character, not after the 76th, keeps a line end from following
        // the last line.
        if (column == base64LineLength) {
            text.append(lineEnd);
            column = 0;
        }
        text.push_back(c);
        ++column;
    }
}

std::size_t TransferEncoder::putQuoted(std::string_view bytes, bool isLast, std::string& text) {
    std::size_t at = 0;
    // Before the last piece the loop stops two bytes short: of "a b" only 'a' is written, and " b"
    // is handed back to wait.
    for (; isLast ? at < bytes.size() : at + 2 < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            text.append(lineEnd);
            column = 0;
            ++at;
            continue;
        }
        const unsigned byte = byteAt(bytes, at);
        // The end of the input counts as a line end too, so a final blank becomes =20 or =09.
        const bool atLineEnd =
            at + 1 == bytes.size() ||
            (bytes[at + 1] == '\r' && at + 2 < bytes.size() && bytes[at + 2] == '\n');
        const bool isBlank = c == ' ' || c == '\t';
        const bool literal = (byte >= 33 && byte <= 126 && c != '=') || (isBlank && !atLineEnd);
        const std::size_t width = literal ? 1 : 3;
        // At column 73 a literal still fits, but an escape would reach 76, so the soft break comes
        // first and no escape is split.
        if (column + width > quotedLineLength) {
            text.push_back('=');
            text.append(lineEnd);
            column = 0;
        }
        if (literal) {
            text.push_back(c);
        } else {
            text.push_back('=');
            text.push_back(hexDigits[byte >> 4]);
            text.push_back(hexDigits[byte & 15]);
        }
        column += width;
    }
    return at;
}

void TransferEncoder::put(std::string_view bytes, std::string& text) {
    switch (encoding) {
    case TransferEncoding::Identity:
        text.append(bytes);
        return;
    case TransferEncoding::QuotedPrintable: {
        // Each byte is written once the two after it are known: a blank before a line break
        // is written differently.
        const std::string joined = waiting + std::string(bytes);
        waiting = joined.substr(putQuoted(joined, false, text));
        return;
    }
    case TransferEncoding::Base64:
        break;
    }
    std::size_t at = 0;
    // Fills the group left from the last call first; a piece too short for that is used up here,
    // and the steps below add nothing.
    while (!waiting.empty() && waiting.size() < 3 && at < bytes.size()) {
        waiting.push_back(bytes[at++]);
    }
    if (waiting.size() == 3) {
        putBase64Group(byteAt(waiting, 0) << 16 | byteAt(waiting, 1) << 8 | byteAt(waiting, 2), 3,
                       text);
        waiting.clear();
    }
    for (; at + 3 <= bytes.size(); at += 3) {
        putBase64Group(byteAt(bytes, at) << 16 | byteAt(bytes, at + 1) << 8 | byteAt(bytes, at + 2),
                       3, text);
    }
    waiting.append(bytes.substr(at));
}

void TransferEncoder::finish(std::string& text) {
    switch (encoding) {
    case TransferEncoding::Identity:
        break;
    case TransferEncoding::QuotedPrintable:
        putQuoted(waiting, true, text);
        break;
    case TransferEncoding::Base64:
        if (!waiting.empty()) {
            // A missing second byte counts as zero bits; the byte count passed along decides how
            // many '=' are written.
            putBase64Group(byteAt(waiting, 0) << 16 |
                               (waiting.size() == 2 ? byteAt(waiting, 1) << 8 : 0U),
                           waiting.size(), text);
        }
        break;
    }
    waiting.clear();
}

std::string base64Lines(std::string_view bytes, std::string_view lineEnd) {
    return encodedWhole(TransferEncoding::Base64, bytes, lineEnd);
}

std::string quotedPrintable(std::string_view bytes, std::string_view lineEnd) {
    return encodedWhole(TransferEncoding::QuotedPrintable, bytes, lineEnd);
}

} // namespace kelvane
