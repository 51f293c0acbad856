// The GPT reader over a disk made from the input, its size the input's whole sectors, so that
// the backup header is the input's last sector (an input shorter than a sector is a disk of
// unknown size). Whatever the headers say, the reader must end within its read budget, read no
// sector past a disk of known size, and list only entries whose range does not run backwards.
#include "FuzzCheck.h"
#include "disk/GptTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    const std::size_t sectorCount = size / sectorSize;
    std::size_t reads = 0;
    bool readPastDisk = false;
    const ReadOneSector readSector = [&](std::uint64_t sector,
                                         std::span<std::byte, sectorSize> buffer) {
        ++reads;
        if (sector >= sectorCount) {
            readPastDisk = true;
            return;
        }
        std::memcpy(buffer.data(), data + sector * sectorSize, sectorSize);
    };
    const GptTable table = readGptTable(readSector, sectorCount);
    // Two headers, each with at most the largest entry array.
    if ((sectorCount != 0 && readPastDisk) || reads > 2 * (1 + maxGptEntryArraySectors)) {
        std::abort();
    }
    if (!table.notes.found && !table.entries.empty()) {
        std::abort(); // entries only from a header and array that passed their checks
    }
    for (const GptEntry& entry : table.entries) {
        if (entry.limitSector <= entry.firstSector || entry.typeName.empty()) {
            std::abort();
        }
    }
    return 0;
}
