// The Windows version record: its platform identifier
// (1 for the 9x family, 2 for the NT family) and major version. Linux has none.
#pragma once

#include <optional>

namespace kelvane {

struct OsVersionRecord {
    unsigned platformId = 0;
    unsigned majorVersion = 0;
};

// Nothing here: there is no such record on Linux.
inline std::optional<OsVersionRecord> currentOsVersion() {
    return std::nullopt;
}

} // namespace kelvane
