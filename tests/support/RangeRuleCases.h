// The sector ranges both front ends must judge alike, on a disk of rangeRuleDiskSectors
// sectors: the wizard's partition step and `kelvane recover --start --end`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvane::test {

inline constexpr std::uint64_t rangeRuleDiskSectors = 16434495;

struct RangeRuleCase {
    const char* name;
    std::uint64_t firstSector;
    std::uint64_t limitSector; // as typed: the first sector after the range
    std::string_view reason;   // empty: accepted
};

inline constexpr std::string_view endNotAboveStart =
    "End sector should be bigger than start sector";

inline constexpr std::array<RangeRuleCase, 7> rangeRuleCases{{
    {"one sector is no range", 100, 101, endNotAboveStart},
    {"end 0", 0, 0, endNotAboveStart},
    {"end 1", 0, 1, endNotAboveStart},
    {"end before start", 500, 400, endNotAboveStart},
    {"two sectors", 0, 2, ""},
    {"up to the disk's end", 16434400, 16434495, ""},
    {"past the disk's end", 16434400, 16434496,
     "End sector 16434496 lies past the end of the disk (16434495 sectors)"},
}};

} // namespace kelvane::test
