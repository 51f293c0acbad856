// Names in the encoded-word form of mail headers ("=?iso-8859-1?B?...?=", or "?Q?"), decoded to
// UTF-8. Only UTF-8 and single-byte charsets are decoded; a word in any other charset, or one
// that does not decode, stays as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The text with each encoded word decoded (blanks between two encoded words dropped); nothing
// when the text holds no encoded word that decodes.
std::optional<std::string> decodeEncodedWords(std::string_view text);

} // namespace kelvane
