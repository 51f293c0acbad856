// The disk and partition a command was asked to read: the disk opened through the one reader
// chain, and a partition's sectors from the disk's own table.
#pragma once

#include "cli/CliContext.h"
#include "disk/DiskReaderChain.h"
#include "job/SectorRange.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kelvane::cli {

// The disk opened for reading; a CommandError when it is not there or cannot be read.
OpenedDisk openChosenDisk(CliContext& context, int disk);

// The partition's searched range and label; a UsageError when the disk has no such partition.
// A partition that ends past the disk is clipped to it, with a note on stderr.
std::pair<SectorRange, std::string> partitionRange(SectorReader& reader, int disk, int number,
                                                   std::uint64_t diskSectors);

// A CommandError, before anything is written, when `outFolder` lies on the disk being read
// (a partition of it, a loop mount of its image, ...), unless `allowed`.
void refuseOutputOnDiskRead(CliContext& context, int disk, const std::filesystem::path& outFolder,
                            bool allowed);

// A run over a disk or one of its partitions into an output folder (the undelete and the
// rescue): the disk opened, the range and label chosen, the output folder checked not to lie on
// that disk and made.
struct DiskRun {
    OpenedDisk disk;
    SectorRange range;
    std::string partitionLabel = "Complete Disk";
};
DiskRun prepareDiskRun(CliContext& context, const UndeleteOptions& options);

} // namespace kelvane::cli
