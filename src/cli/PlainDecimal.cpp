/*
 * Checks the number purely as text, so no input is too long to judge; the caller's string loses
 * its leading zeros even when the number is then refused as too large.
 */
#include "cli/PlainDecimal.h"

#include <string_view>

namespace kelvane::cli {

std::string normalizePlainDecimal(std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return "'" + text + "' is not a plain decimal number";
    }
    const std::size_t firstDigit = text.find_first_not_of('0');
    text = firstDigit == std::string::npos ? "0" : text.substr(firstDigit);
    constexpr std::string_view largest = "18446744073709551615";
    // Without leading zeros a longer text is a larger number, and texts of equal length compare
    // digit by digit.
    if (text.size() > largest.size() || (text.size() == largest.size() && text > largest)) {
        return "'" + text + "' is too large";
    }
    return {};
}

} // namespace kelvane::cli
