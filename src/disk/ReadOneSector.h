// How the partition readers read: one 512-byte sector into a buffer the walk has zeroed; a
// sector that cannot be read leaves the zeros. Tests and the fuzz target count the reads.
#pragma once

#include "disk/SectorReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kelvane {

using ReadOneSector =
    std::function<void(std::uint64_t sector, std::span<std::byte, sectorSize> buffer)>;

} // namespace kelvane
