#include "disk/PartitionProperties.h"

#include "disk/SectorReader.h"

#include <array>
#include <limits>

namespace kelvane {

namespace {

// A partition starting here is counted from sector 0 by the size row.
constexpr std::uint64_t firstTrackEnd = 63;

struct SizeUnit {
    std::uint64_t bytes;
    std::string_view name;
};
// Largest first: the first unit the size reaches is used.
constexpr std::array<SizeUnit, 3> sizeUnits = {{
    {1073741824, "GB"},
    {1048576, "MB"},
    {1024, "KB"},
}};

} // namespace

std::optional<std::string> partitionSizeRow(std::uint64_t sectorCount) {
    const std::uint64_t bytes = sectorCount > std::numeric_limits<std::uint64_t>::max() / sectorSize
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : sectorCount * sectorSize;
    for (const SizeUnit& unit : sizeUnits) {
        if (bytes >= unit.bytes) {
            return "Partition Size : " + std::to_string(bytes / unit.bytes) + " " +
                   std::string(unit.name);
        }
    }
    return std::nullopt;
}

std::uint64_t partitionSizeSectors(const PartitionRecord& partition) {
    const std::uint64_t start = partition.firstSector == firstTrackEnd ? 0 : partition.firstSector;
    return partition.limitSector >= start ? partition.limitSector - start : 0;
}

PartitionProperties partitionProperties(const DiskLayout& layout, int diskNumber,
                                        std::size_t partitionIndex, std::string_view modeName) {
    const PartitionRecord& partition = layout.partitions.at(partitionIndex);
    PartitionProperties properties;
    properties.rows = {
        "Disk Number : " + std::to_string(diskNumber),
        "Partition Number : " + std::to_string(partitionIndex + 1),
        "Partition Type : " + partition.typeName,
        "Mode : " + std::string(modeName),
        "Start Sector : " + std::to_string(partition.firstSector),
        "End Sector : " + std::to_string(partition.limitSector),
    };
    if (!partition.name.empty()) {
        // A GPT entry's own name, after its type, as a user named it ("Data", "Basic data").
        properties.rows.insert(properties.rows.begin() + 3, "Partition Name : " + partition.name);
    }
    if (auto sizeRow = partitionSizeRow(partitionSizeSectors(partition))) {
        properties.rows.push_back(std::move(*sizeRow));
    }
    // The fields hold what will be searched: a partition that reaches past the disk is searched
    // up to the disk's end, and the list says why the end field differs from the table.
    const SectorRange searched = partition.searchRange(layout.totalSectors);
    if (partition.endsPastDisk) {
        properties.rows.push_back("Note : " + std::string(endsPastDiskNote) +
                                  "; searched up to sector " +
                                  std::to_string(searched.limitSector));
    }
    properties.startField = std::to_string(searched.firstSector);
    properties.endField = std::to_string(searched.limitSector);
    return properties;
}

PartitionProperties completeDiskProperties(const DiskLayout& layout, std::string_view modeName) {
    PartitionProperties properties;
    properties.rows = {
        "Mode : " + std::string(modeName),
        "Start Sector : 0",
        "End Sector : " + std::to_string(layout.totalSectors),
    };
    if (auto sizeRow = partitionSizeRow(layout.totalSectors)) {
        properties.rows.push_back(std::move(*sizeRow));
    }
    properties.startField = "0";
    properties.endField = std::to_string(layout.totalSectors);
    return properties;
}

} // namespace kelvane
