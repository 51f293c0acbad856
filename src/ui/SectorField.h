// Reading the sector fields of the partition step: a signed whole number, a negative one, or
// no number at all. Kept apart from the widgets so the rules are tested on their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane::ui {

struct SectorFieldValue {
    enum class Kind { Number, Negative, NotANumber };
    Kind kind = Kind::NotANumber;
    std::int64_t number = 0; // for Number: 0 or more
};

// An optional minus sign and decimal digits, nothing else (no blanks, no plus sign); a value
// outside the 64-bit range is no number.
SectorFieldValue readSectorField(std::string_view text);

} // namespace kelvane::ui
