// Asks the processor to fetch memory into its caches ahead of use. Scans that look at one place
// a sector wait on memory for each one; asking a few sectors ahead hides that wait. Only a
// hint: it changes no result.
#pragma once

#include <cstddef>
#include <span>

namespace kelvane {

// How far ahead a sector-start scan asks for memory: 16 sectors.
inline constexpr std::size_t prefetchBytesAhead = 16 * 512;

// Asks for the byte `prefetchBytesAhead` past `offset` of `bytes`, when `bytes` holds it.
inline void prefetchAhead(std::span<const std::byte> bytes, std::size_t offset) {
    if (offset >= bytes.size() || bytes.size() - offset <= prefetchBytesAhead) {
        return;
    }
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(bytes.data() + offset + prefetchBytesAhead, 0, 0);
#endif
}

} // namespace kelvane
