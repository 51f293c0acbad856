// UTF-16LE text from a file, as UTF-8. The units are untrusted: a surrogate without its partner
// becomes U+FFFD, so what comes out is always valid UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace kelvane {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The text of `units` (two bytes each, little-endian; an odd last byte is dropped).
std::string utf16LeToUtf8(std::span<const std::byte> units);

// Appends `codePoint` (at most U+10FFFF, no surrogate) encoded as UTF-8.
void appendUtf8(std::string& text, char32_t codePoint);

} // namespace kelvane
