// SHA-256's block function on the processor's own SHA instructions (x86-64 SHA extensions),
// several times faster than the portable one: hashing is most of what a rescue does to fold
// thousands of mails. Used only where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane {

// True when this processor runs compressWithShaExtensions.
bool cpuHasShaExtensions();

// Runs `blockCount` 64-byte blocks from `blocks` through the block function, updating `state`
// (the eight working words, a first).
void compressWithShaExtensions(std::uint32_t* state, const std::uint8_t* blocks,
                               std::size_t blockCount);

} // namespace kelvane
