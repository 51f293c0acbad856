// File systems found by their own boot records where no partition table names them: a table
// that is missing, damaged or zeroed, or a file system in space the table leaves free. The
// places a partitioning tool starts a partition are looked at (every 1 MiB, and the cylinder
// starts of the older 63-sector tracks), in the gaps given, up to a bound of places.
//
//   FAT12/16/32  55 AA at 510, "FAT" at 54 or 82, a sane sector size and cluster size
//   exFAT        "EXFAT   " at 3 and 55 AA at 510
//   NTFS         "NTFS    " at 3 and 55 AA at 510
//   ext2/3/4     the superblock at byte 1024: 53 EF at its offset 56
//   HFS+/HFSX    the volume header at byte 1024: "H+" or "HX"
// A FAT32 volume whose first sector is gone is found by its backup boot sector (6 sectors on).
#pragma once

#include "disk/PartitionTable.h"
#include "job/SectorRange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

struct FoundBootRecord {
    std::uint64_t firstSector = 0; // where the file system starts on the disk
    std::uint64_t sectorCount = 0; // as its boot record says (0: not said)
    std::string typeName;          // "FAT32", "FAT16", "exFAT", "NTFS", "ext", "HFS+"
    bool fromBackup = false;       // found by its backup boot sector
};

struct BootRecordScan {
    std::vector<FoundBootRecord> found; // ascending, none inside another
    bool boundReached = false;          // places past maxBootRecordPlaces were not looked at
};

// Places looked at, at most, in one scan.
inline constexpr std::uint64_t maxBootRecordPlaces = 1 << 16;

// Looks in each of `gaps` (sector ranges of the disk, ascending) for boot records.
BootRecordScan scanForBootRecords(const ReadOneSector& readSector,
                                  const std::vector<SectorRange>& gaps);

// Looks in the space that the partitions of `layout` leave free on disk `diskNumber`.
BootRecordScan scanForBootRecords(SectorReader& reader, int diskNumber, const DiskLayout& layout);

// The parts of [0, diskSectors) that none of `taken` covers, ascending.
std::vector<SectorRange> uncoveredRanges(std::vector<SectorRange> taken, std::uint64_t diskSectors);

} // namespace kelvane
