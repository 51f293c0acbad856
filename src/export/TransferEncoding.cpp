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

std::string base64Lines(std::string_view bytes, std::string_view lineEnd) {
    const std::size_t encodedLength = (bytes.size() + 2) / 3 * 4;
    std::string text;
    text.reserve(encodedLength + encodedLength / base64LineLength * lineEnd.size());
    std::size_t column = 0;
    const auto put = [&](char c) {
        if (column == base64LineLength) {
            text.append(lineEnd);
            column = 0;
        }
        text.push_back(c);
        ++column;
    };
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                               static_cast<unsigned char>(bytes[at + 1]) << 8 |
                               static_cast<unsigned char>(bytes[at + 2]);
        put(base64Alphabet[(group >> 18) & 63]);
        put(base64Alphabet[(group >> 12) & 63]);
        put(base64Alphabet[(group >> 6) & 63]);
        put(base64Alphabet[group & 63]);
    }
    if (const std::size_t rest = bytes.size() - at; rest > 0) {
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                               (rest == 2 ? static_cast<unsigned char>(bytes[at + 1]) << 8 : 0U);
        put(base64Alphabet[(group >> 18) & 63]);
        put(base64Alphabet[(group >> 12) & 63]);
        put(rest == 2 ? base64Alphabet[(group >> 6) & 63] : '=');
        put('=');
    }
    return text;
}

std::string quotedPrintable(std::string_view bytes, std::string_view lineEnd) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            text.append(lineEnd);
            column = 0;
            ++at;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        const bool atLineEnd =
            at + 1 == bytes.size() ||
            (bytes[at + 1] == '\r' && at + 2 < bytes.size() && bytes[at + 2] == '\n');
        const bool isBlank = c == ' ' || c == '\t';
        const bool literal = (byte >= 33 && byte <= 126 && c != '=') || (isBlank && !atLineEnd);
        const std::size_t width = literal ? 1 : 3;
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
    return text;
}

} // namespace kelvane
