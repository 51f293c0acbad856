// The rows of the partition step's properties list and the values of its two sector fields,
// for one partition or for the complete disk. The wizard and the command line show the same.
#pragma once

#include "disk/PartitionTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view completeDiskLabel = "Complete Disk";

// "Partition Size : N KB|MB|GB" for a run of sectors, the remainder of each division dropped;
// nothing below 1024 bytes.
std::optional<std::string> partitionSizeRow(std::uint64_t sectorCount);

// The sectors the size row of a partition counts: from its first sector to its limit, except
// that a partition starting at sector 63 is counted from sector 0, its track of the disk's
// head included.
std::uint64_t partitionSizeSectors(const PartitionRecord& partition);

struct PartitionProperties {
    std::vector<std::string> rows;
    std::string startField; // first sector, decimal
    std::string endField;   // limit sector: the first sector after the range, decimal; never
                            // past the disk's end
};

// Partition index i (0-based) of the layout on disk n.
PartitionProperties partitionProperties(const DiskLayout& layout, int diskNumber,
                                        std::size_t partitionIndex, std::string_view modeName);
// The complete disk: sector 0 up to the disk's total sectors.
PartitionProperties completeDiskProperties(const DiskLayout& layout, std::string_view modeName);

} // namespace kelvane
