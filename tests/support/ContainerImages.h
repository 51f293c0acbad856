// Small container images built by code, honest or lying about their size: a dynamic VHD with
// its footers, header, block table and blocks, which the image library opens like any other.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kelvane::test {

struct DynamicVhd {
    std::uint64_t claimedBytes = 0;     // the footers' current size
    std::uint32_t tableEntries = 0;     // entries of the block table
    std::uint32_t blockBytes = 1 << 21; // bytes each entry maps
    // The allocated blocks' data, by block number; each is blockBytes long at most.
    std::map<std::uint32_t, std::string> blocks;
};

// The file's bytes.
std::string dynamicVhdBytes(const DynamicVhd& shape);

// The first bytes of an AFF file: its mark and the segments that come before its pages, the
// page size among them.
std::string affHeadBytes(std::uint32_t pageBytes);

} // namespace kelvane::test
