// The partition reader over a small disk made from the input. Sector numbers past the input's
// end wrap around into it, so that any link leads somewhere: chains can loop and run deep
// without a large input. The walk must end, keep at most 26 partitions, and give each a range
// that does not run backwards. A protective entry leads to the GPT reader over the same disk.
#include "FuzzCheck.h"
#include "disk/PartitionProperties.h"
#include "disk/PartitionTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    const std::size_t sectorCount = size / sectorSize;
    std::size_t reads = 0;
    const ReadOneSector readSector = [&](std::uint64_t sector,
                                         std::span<std::byte, sectorSize> buffer) {
        ++reads;
        if (sectorCount != 0) {
            std::memcpy(buffer.data(), data + (sector % sectorCount) * sectorSize, sectorSize);
        }
    };
    const DiskLayout layout = readPartitionTable(readSector, 0, sectorCount);
    // One boot record; behind a protective entry two GPT headers with their entry arrays; then
    // four boot sectors and per extended record one more and two boot sectors, or one boot
    // sector per GPT partition kept.
    const std::size_t gptReads = 2 * (1 + maxGptEntryArraySectors);
    const std::size_t walkReads = std::max<std::size_t>(4 + 3 * maxChainLinks, maxPartitions);
    if (layout.partitions.size() > maxPartitions || reads > 1 + gptReads + walkReads) {
        std::abort();
    }
    for (std::size_t i = 0; i < layout.partitions.size(); ++i) {
        const PartitionRecord& partition = layout.partitions[i];
        if (partition.number != static_cast<int>(i) + 1 ||
            partition.limitSector < partition.firstSector ||
            partition.label != partitionLabel(partition.number, partition.typeName)) {
            std::abort();
        }
        if (partitionProperties(layout, 0, i, "Recover and Repair").rows.size() < 6) {
            std::abort();
        }
    }
    completeDiskProperties(layout, "Recover and Repair");
    return 0;
}
