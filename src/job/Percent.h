// How far along a part is of a whole, in whole percent (0 to 100; 0 of nothing).
#pragma once

#include <algorithm>
#include <cstdint>

namespace kelvane {

inline int percentOf(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0 : static_cast<int>(std::min(part, whole) * 100 / whole);
}

} // namespace kelvane
