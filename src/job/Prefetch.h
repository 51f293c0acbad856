// Asks the processor to fetch the memory at `address` into its caches ahead of use. Scans
// that look at one place a sector wait on memory for each one; asking a few sectors ahead
// hides that wait. Only a hint: it changes no result.
#pragma once

namespace kelvane {

inline void prefetchForRead(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 0);
#else
    (void)address;
#endif
}

// How far ahead a sector-start scan asks for memory.
inline constexpr unsigned prefetchSectorsAhead = 16;

} // namespace kelvane
