// Which blocks of a disk's file systems a file holds now, other than the live message files of
// the store: a mail carved from the sectors whose bytes run into such a block holds another
// file's bytes (the message file it came from was stored in pieces, and the carver read on
// past the end of a piece).
#pragma once

#include "disk/SectorReader.h"
#include "job/SectorRange.h"
#include "undelete/FoundFile.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvane {

class OpenFileSystems;
class TskDisk;

class BlockClaims {
public:
    // The file systems of `range` on the disk, opened as the undelete opened them; `files` are
    // what it found there, whose live message files' blocks are not counted as claimed.
    BlockClaims(SectorReader& reader, std::string devicePath, SectorRange range,
                const std::vector<FoundFile>& files);
    ~BlockClaims();
    BlockClaims(const BlockClaims&) = delete;
    BlockClaims& operator=(const BlockClaims&) = delete;

    // The blocks among the disk's sectors [firstSector, firstSector + sectorCount) that a file
    // other than a live message file holds.
    std::uint64_t claimedBlocks(std::uint64_t firstSector, std::uint64_t sectorCount) const;

private:
    std::unique_ptr<TskDisk> disk;
    std::unique_ptr<OpenFileSystems> systems;
    std::vector<std::set<std::uint64_t>> storeBlocks; // per volume
};

} // namespace kelvane
