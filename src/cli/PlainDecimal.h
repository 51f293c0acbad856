// Numbers on the command line are read as people write them: decimal digits, leading zeros
// allowed. A sign, a base prefix or anything else is refused, never read as octal,
// hexadecimal or wrapped.
#pragma once

#include <string>

namespace kelvane::cli {

// Turns `text` into its digits without leading zeros ("0" for zeros only) and returns the
// empty text when it is a plain decimal number of at most 64 bits; otherwise returns why not.
std::string normalizePlainDecimal(std::string& text);

} // namespace kelvane::cli
