/*
 * Turns a disk number and the undelete options into an open disk, the sectors to search and an
 * output folder that exists, or throws before a search starts. prepareDiskRun calls the other
 * functions in a fixed order: open the disk, narrow the range to a partition if one was asked for,
 * check where the output would go, and only then create the folder. Notes that do not stop the run
 * go to stderr; problems end it as CommandError, or as UsageError for a partition number the disk
 * does not have.
 */
#include "cli/ChosenDisk.h"

#include "disk/DiskOpenTexts.h"
#include "disk/PartitionTable.h"
#include "platform/DeviceAccess.h"
#include "platform/DevicePath.h"
#include "platform/FolderPath.h"
#include "platform/SameDiskCheck.h"

#include <iostream>

namespace kelvane::cli {

OpenedDisk openChosenDisk(CliContext& context, int disk) {
    OpenedDisk opened =
        openDisk(context.deviceMap, disk, context.platformKind, context.biosLibrary);
    switch (opened.state) {
    case DiskOpenState::Open:
        // A limited image is still open, so this only warns.
        if (opened.limit) {
            std::cerr << "kelvane: note: " << imageLimitText(*opened.limit, opened.format) << '\n';
        }
        return opened;
    case DiskOpenState::NotPresent:
        throw CommandError("disk " + std::to_string(disk) + " is not present (" +
                           std::to_string(context.deviceMap.disks().size()) + " disk(s) found)");
    case DiskOpenState::Unreadable:
        throw CommandError(
            diskOpenProblemText(opened) +
            (isPermissionProblem(opened.file) ? " (" + std::string(permissionHint) + ")" : ""));
    // These states have no hint to add and share the throw after the switch, so the function
    // returns only with an open disk.
    case DiskOpenState::SectorLibraryMissing:
    case DiskOpenState::SectorExportMissing:
        break;
    }
    throw CommandError(diskOpenProblemText(opened));
}

std::pair<SectorRange, std::string> partitionRange(SectorReader& reader, int disk, int number,
                                                   std::uint64_t diskSectors) {
    const DiskLayout layout = readPartitionTable(reader, disk, 0, diskSectors);
    for (const PartitionRecord& partition : layout.partitions) {
        // Compares the partition's own number, not its place in the list.
        if (partition.number == number) {
            const SectorRange searched = partition.searchRange(diskSectors);
            if (partition.endsPastDisk) {
                std::cerr << "kelvane: " << partition.label << " " << endsPastDiskNote
                          << " (its table entry ends at sector " << partition.limitSector
                          << "); searching sectors " << searched.firstSector << " to "
                          << searched.limitSector << " (the disk's end)\n";
            }
            return {searched, partition.label};
        }
    }
    throw UsageError("disk " + std::to_string(disk) + " has no partition " +
                     std::to_string(number) + " (it has " +
                     std::to_string(layout.partitions.size()) + "; see `kelvane partitions`)");
}

void refuseOutputOnDiskRead(CliContext& context, int disk, const std::filesystem::path& outFolder,
                            bool allowed) {
    // With no file behind the disk number there is nothing to compare, and `allowed` skips the
    // check.
    const std::optional<std::filesystem::path> file = context.deviceMap.fileForDisk(disk);
    if (allowed || !file) {
        return;
    }
    const SystemDeviceTable devices;
    if (const std::optional<SameDisk> same = outputOnDiskRead(outFolder, *file, devices)) {
        throw CommandError("the output folder " + outFolder.string() + " is on " +
                           same->outputDevice + ", which writes onto " + same->sharedWith +
                           " of disk " + std::to_string(disk) + " (" + file->string() +
                           ") being read: its free space may still hold the deleted mails. "
                           "Choose a folder on another disk, or give --allow-same-disk");
    }
}

DiskRun prepareDiskRun(CliContext& context, const UndeleteOptions& options) {
    DiskRun run{openChosenDisk(context, options.disk), {}, "Complete Disk"};
    // The limit is one past the last sector: a disk of 1000 sectors gives 0 to 1000, ending with
    // sector 999.
    run.range = {0, run.disk.sectorCount};
    if (options.partition) {
        std::tie(run.range, run.partitionLabel) = partitionRange(
            run.disk.chain->sectors(), options.disk, *options.partition, run.disk.sectorCount);
    }
    // Must come before the folder is created, since creating it could already write to the disk
    // whose deleted mails are to be read.
    refuseOutputOnDiskRead(context, options.disk, options.outFolder, options.allowSameDisk);
    if (const std::optional<std::string> problem = createFolderPath(options.outFolder)) {
        throw CommandError("cannot create the output folder " + options.outFolder.string() + ": " +
                           *problem);
    }
    return run;
}

} // namespace kelvane::cli
