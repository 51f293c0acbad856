// UTF-8 as the command line's outputs need it: names from disks are bytes, which a terminal
// and a JSON reader take only when they are well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The length of the well-formed multi-byte UTF-8 sequence at `index`, or 0 when the bytes
// there are not one (ASCII included: callers take those byte by byte). Overlong forms,
// surrogates and values past U+10FFFF are not well formed: a strict decoder refuses them.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index);

// True when every byte belongs to a well-formed UTF-8 character.
bool isUtf8(std::string_view text);

// The bytes in base64 (RFC 4648, padded), so that a name that is no UTF-8 reaches a script
// exactly.
std::string base64(std::string_view bytes);

} // namespace kelvane::cli
