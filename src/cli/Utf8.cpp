/*
 * Checks bytes against the rules of UTF-8 and encodes bytes as base64. The length function judges
 * one position, and the whole-text check walks the string with it, stepping over ASCII itself
 * because the length function answers 0 there.
 */
#include "cli/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace kelvane::cli {

std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(index);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte carries the special limits: E0 below A0 and F0 below 90 would be
        // overlong, ED above 9F a surrogate, F4 above 8F past U+10FFFF.
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its further bytes are read. The
    // index must lie inside the text.
    if (length > text.size() - index) {
        return 0;
    }
    if (byteAt(index + 1) < secondLow || byteAt(index + 1) > secondHigh) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byteAt(index + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // One input byte gives two digits and two '=': "A" is 0x41, the group 0x410000, the
            // output "QQ==".
            out += i <= count ? digits[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return out;
}

} // namespace kelvane::cli
