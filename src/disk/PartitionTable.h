// The partitions of a disk, from its master boot record and the chain of extended boot
// records. A partition is kept only when its kind is recognised, first by the texts of its boot
// sector, then by its type byte; recognised partitions are numbered from 1 in table order
// (primary entries, then the logical ones in chain order). A disk whose boot record protects a
// GUID partition table lists that table's used entries instead, numbered from 1 in slot order,
// each named by the texts of its boot sector or else by its type GUID.
//
// Nothing read here is trusted: the chain is walked with a visited set and a link limit, so
// no more partitions are recorded than four primary entries and one per link can list.
#pragma once

#include "disk/GptTable.h"
#include "disk/ReadOneSector.h"
#include "disk/SectorReader.h"
#include "job/SectorRange.h"
#include "job/SettingsStore.h"
#include "platform/DevicePath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Extended boot records read at most, the first one included.
inline constexpr std::size_t maxChainLinks = 256;
// The list is a growing vector, not a fixed table: every partition the walk can meet is kept,
// as the file-system route reads them all.
inline constexpr std::size_t maxPartitions = 4 + maxChainLinks;

struct PartitionRecord {
    int number = 0;                // 1 for the first recognised partition
    std::string typeName;          // "FAT16", "FAT32", "NTFS"; on GPT also "EFI system", ...
    std::string label;             // "Partition - 1 ( FAT32 )"
    std::uint64_t firstSector = 0; // absolute
    std::uint64_t limitSector = 0; // the first sector after the partition, as the table says
    bool endsPastDisk = false;     // the table's limit lies past the disk's last sector
    std::string name{};            // the GPT entry's own name; empty on MBR disks

    // The sectors a search of the partition covers: its range, clipped to a disk of
    // `diskSectors` sectors (0: the disk's size is not known, nothing is clipped).
    SectorRange searchRange(std::uint64_t diskSectors) const {
        const std::uint64_t limit =
            diskSectors != 0 && limitSector > diskSectors ? diskSectors : limitSector;
        return {firstSector, limit};
    }
};

// Said of a partition whose table entry reaches past the end of the disk.
inline constexpr std::string_view endsPastDiskNote = "ends past the end of the disk";

// "Partition - " + number + " ( " + type name + " )".
std::string partitionLabel(int number, std::string_view typeName);

// What the walk met that is not a partition: none of it is an error.
struct PartitionTableNotes {
    bool hasSignature = false;         // the boot record carried 0x55 or 0xAA where expected
    bool chainLooped = false;          // a link led back to a record already read
    bool chainTooDeep = false;         // the chain went on past maxChainLinks records
    std::size_t partitionsLeftOut = 0; // recognised partitions past maxPartitions
    bool hasProtectiveEntry = false;   // the boot record has a GPT protective entry (0xEE)
    bool hybridMbr = false;            // ... beside other entries: the GPT's partitions are listed
    GptNotes gpt;                      // what the GPT reader met, when there is a protective entry
};

struct DiskLayout {
    std::uint64_t totalSectors = 0; // the whole disk, from the disk information key
    std::vector<PartitionRecord> partitions;
    PartitionTableNotes notes;
};

// The kind of a partition from its first sector and its type byte: "FAT32", "FAT16", "NTFS",
// or nothing when it is not recognised.
std::optional<std::string_view> recognisePartition(std::span<const std::byte> bootSector,
                                                   std::uint8_t typeByte);

// Walks the tables from the master boot record at `bootRecordSector`.
DiskLayout readPartitionTable(const ReadOneSector& readSector, std::uint64_t bootRecordSector,
                              std::uint64_t totalSectors);

// The same over a disk named by its number (0 to 25), one sector per read.
DiskLayout readPartitionTable(SectorReader& reader, int diskNumber, std::uint64_t bootRecordSector,
                              std::uint64_t totalSectors);

// One DiskLayout per disk number 0 to 25, empty until the disk's table is read.
class DiskLayouts {
public:
    DiskLayout& operator[](int diskNumber) {
        return layouts.at(static_cast<std::size_t>(diskNumber));
    }
    const DiskLayout& operator[](int diskNumber) const {
        return layouts.at(static_cast<std::size_t>(diskNumber));
    }

private:
    std::array<DiskLayout, maxDiskCount> layouts{};
};

// Reads disk d's table anew into layouts[d], its size from the disk information key.
const DiskLayout& readPartitions(DiskLayouts& layouts, SectorReader& reader,
                                 SettingsStore& settings, int diskNumber,
                                 std::uint64_t bootRecordSector);

} // namespace kelvane
