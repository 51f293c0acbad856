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

// The job's end sector for the end field's value: one less than the first sector after the
// range, or 0 for 0.
inline std::uint64_t endSectorFor(std::uint64_t endFieldValue) {
    return endFieldValue == 0 ? 0 : endFieldValue - 1;
}

} // namespace kelvane::ui
