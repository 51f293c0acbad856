/*
 * Walks UTF-16LE bytes as two-byte units, joins each high half with the low half right after it
 * into one code point, and passes every result through the one UTF-8 encoder.
 */
#include "repair/Utf16Text.h"

#include <cstdint>

namespace kelvane {

namespace {

bool isHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Built byte by byte, so neither the host's byte order nor the span's alignment matters; `index`
// counts units and must be below size / 2.
std::uint16_t unitAt(std::span<const std::byte> units, std::size_t index) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(units[2 * index]) |
                                      (std::to_integer<unsigned>(units[2 * index + 1]) << 8));
}

} // namespace

void appendUtf8(std::string& text, char32_t codePoint) {
    const auto byte = [&text](std::uint32_t value) { text.push_back(static_cast<char>(value)); };
    const auto point = static_cast<std::uint32_t>(codePoint);
    if (point < 0x80) {
        byte(point);
    } else if (point < 0x800) {
        byte(0xC0 | (point >> 6));
        byte(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        byte(0xE0 | (point >> 12));
        byte(0x80 | ((point >> 6) & 0x3F));
        byte(0x80 | (point & 0x3F));
    } else {
        byte(0xF0 | (point >> 18));
        byte(0x80 | ((point >> 12) & 0x3F));
        byte(0x80 | ((point >> 6) & 0x3F));
        byte(0x80 | (point & 0x3F));
    }
}

std::string utf16LeToUtf8(std::span<const std::byte> units) {
    const std::size_t count = units.size() / 2;
    std::string text;
    // Exact for ASCII only; other units take up to three bytes and the string grows.
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t unit = unitAt(units, i);
        // The bound is tested before the next unit is read, so a high half at the very end falls
        // to the branch below.
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(unitAt(units, i + 1))) {
            const std::uint16_t low = unitAt(units, ++i);
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendUtf8(text, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(text, replacementCharacter); // a half of a pair, alone
        } else {
            appendUtf8(text, unit);
        }
    }
    return text;
}

} // namespace kelvane
