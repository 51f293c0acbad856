// Which family of Windows the reader imitates: 'F' reads through the BIOS
// library by drive number, 'N' reads device files.
#pragma once

#include <optional>

namespace kelvane {

enum class PlatformKind : char { Win9x = 'F', NT = 'N' };

// 'F' when the lowest bit of the platform identifier is set, else 'N'. Without a version
// record (as on Linux) the device files are used.
inline PlatformKind platformKindFor(std::optional<unsigned> platformId) {
    return platformId && (*platformId & 1U) != 0 ? PlatformKind::Win9x : PlatformKind::NT;
}

} // namespace kelvane
