/*
 * Checks the characters first and converts second, so that from_chars is left to refuse just the
 * values that do not fit 64 bits.
 */
#include "ui/SectorField.h"

#include <charconv>

namespace kelvane::ui {

SectorFieldValue readSectorField(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return {};
    }
    // The sign of the value decides, not the minus: "-5" is Negative, but "-0" is Number 0.
    if (number < 0) {
        return {SectorFieldValue::Kind::Negative, number};
    }
    return {SectorFieldValue::Kind::Number, number};
}

} // namespace kelvane::ui
