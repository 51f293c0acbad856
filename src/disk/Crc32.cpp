/*
 * Computes the checksum a byte at a time through a 256-entry table built at compile time.
 */
#include "disk/Crc32.h"

#include <array>

namespace kelvane {

namespace {

constexpr std::uint32_t reflectedPolynomial = 0xEDB88320U;

constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1U) != 0 ? (value >> 1) ^ reflectedPolynomial : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crcTable = makeTable();

} // namespace

std::uint32_t crc32(std::span<const std::byte> bytes, std::uint32_t crc) {
    // Inverting on entry undoes the inversion on return, so one call's result can be passed to the
    // next to continue over split data.
    crc = ~crc;
    for (const std::byte b : bytes) {
        crc = crcTable[(crc ^ std::to_integer<std::uint32_t>(b)) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

} // namespace kelvane
