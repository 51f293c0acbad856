// The progress position a scan shows: sector × 100 / limit, in 64 bits, never above 100.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kelvane {

inline int progressPercent(std::uint64_t sector, std::uint64_t limitSector) {
    if (limitSector == 0) {
        return 0;
    }
    constexpr std::uint64_t percent = 100;
    const std::uint64_t value = sector <= std::numeric_limits<std::uint64_t>::max() / percent
                                    ? sector * percent / limitSector
                                    : sector / (limitSector / percent + 1);
    return static_cast<int>(std::min(value, percent));
}

} // namespace kelvane
