/*
 * Finds encoded words in a header text and replaces those that decode. decodeEncodedWords looks
 * for each "=?" and lets encodedWordAt split the candidate into charset, encoding letter and text;
 * decodeWord then undoes base64 or Q and converts the bytes to UTF-8. A failure at any of these
 * steps comes back as nullopt, and the outer loop then leaves that candidate in the text as it
 * stands.
 */
#include "export/EncodedWords.h"

#include "export/MimeHeader.h"
#include "platform/SingleByteCodePage.h"

#include <cctype>

namespace kelvane {

namespace {

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Collects six bits per character and takes out a byte once eight are there. "TWE=" has the values
// 19, 22 and 4: after two characters 12 bits are held, the upper 8 give 'M' and 4 remain; the
// third makes 10 and gives 'a'. Decoding stops at the first '=' and drops leftover bits. Older
// bits stay in `group`, hence the mask.
std::optional<std::string> decodeBase64(std::string_view text) {
    std::string bytes;
    unsigned group = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        const int value = base64Value(c);
        if (value < 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
        }
    }
    return bytes;
}

int hexValue(char c) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        return c - '0';
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

std::optional<std::string> decodeQ(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '_') {
            bytes.push_back(' ');
        } else if (text[at] == '=') {
            // Both digits must lie within the text: "=41" gives 4 * 16 + 1 = 65, 'A', while "=4"
            // fails the whole word.
            if (at + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[at + 1]);
            const int low = hexValue(text[at + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
            at += 2;
        } else {
            bytes.push_back(text[at]);
        }
    }
    return bytes;
}

// One encoded word's text in UTF-8.
std::optional<std::string> decodeWord(std::string_view charset, char encoding,
                                      std::string_view text) {
    // "iso-8859-1*en": a language after the charset.
    charset = charset.substr(0, charset.find('*'));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(encoding)));
    std::optional<std::string> bytes = upper == 'B'   ? decodeBase64(text)
                                       : upper == 'Q' ? decodeQ(text)
                                                      : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    if (equalsIgnoringCase(charset, "utf-8")) {
        return bytes;
    }
    if (const std::optional<SingleByteCodePage> page = SingleByteCodePage::forCharset(charset)) {
        return page->toUtf8(*bytes);
    }
    return std::nullopt;
}

struct EncodedWord {
    std::size_t end = 0; // just after "?="
    std::string text;
};

// The encoded word starting at `at` ("=?"), when it is one that decodes.
std::optional<EncodedWord> encodedWordAt(std::string_view text, std::size_t at) {
    // In "=?utf-8?Q?a?=" at 0, charsetEnd is 7, the encoding letter is at 8, its '?' at 9, the
    // text starts at 10, and the word ends at 13.
    const std::size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= text.size() ||
        text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const std::size_t textStart = charsetEnd + 3;
    // Searching from textStart matters for Q text that begins with '=': in "?Q?=41?=" the first
    // "?=" belongs to the start of the text, not to the end of the word.
    const std::size_t close = text.find("?=", textStart);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::string> decoded =
        decodeWord(text.substr(at + 2, charsetEnd - at - 2), text[charsetEnd + 1],
                   text.substr(textStart, close - textStart));
    if (!decoded) {
        return std::nullopt;
    }
    return EncodedWord{close + 2, std::move(*decoded)};
}

} // namespace

std::optional<std::string> decodeEncodedWords(std::string_view text) {
    std::string decoded;
    bool decodedAny = false;
    std::size_t copiedTo = 0;    // text before this is in `decoded`
    std::size_t lastWordEnd = 0; // where the last decoded word ended, when one did
    for (std::size_t at = text.find("=?"); at != std::string_view::npos;
         at = text.find("=?", at + 2)) {
        std::optional<EncodedWord> word = encodedWordAt(text, at);
        if (!word) {
            continue;
        }
        const std::string_view between = text.substr(copiedTo, at - copiedTo);
        const bool onlyBlanks = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Blanks go only between two decoded words. Before the first word they stay, and a
        // candidate that failed to decode is part of `between`, which then is not blank and is
        // copied whole.
        if (!(decodedAny && lastWordEnd == copiedTo && onlyBlanks)) {
            decoded.append(between);
        }
        decoded += word->text;
        decodedAny = true;
        copiedTo = lastWordEnd = word->end;
        // The loop step adds 2, so the search resumes exactly at the word's end and finds a word
        // that follows directly.
        at = word->end - 2;
    }
    if (!decodedAny) {
        return std::nullopt;
    }
    decoded.append(text.substr(copiedTo));
    return decoded;
}

} // namespace kelvane
