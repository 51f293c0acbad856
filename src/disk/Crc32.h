// The CRC-32 that GPT headers and entry arrays carry (IEEE 802.3, reflected, as zlib computes
// it): crc32 of "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane {

// Continues `crc` (0 to start) over `bytes`.
std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t crc = 0);

} // namespace kelvane
