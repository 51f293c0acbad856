// The GUID partition table behind a protective master boot record: the primary header at
// sector 1 and its entry array, each checked by its CRC-32; when the primary is damaged, the
// backup header at the disk's last sector and its own array. Each used entry gives its type
// (the known type GUIDs named), its name (UTF-16 in the entry) and its sectors.
//
// Nothing read here is trusted: the header's size, the entry size and count are bounded
// before anything is read or allocated, the entry array must lie on the disk, and no more
// entries are read than maxGptEntryArrayBytes hold.
#pragma once

#include "disk/ReadOneSector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The largest entry array read: 2048 entries of the usual 128 bytes (tables have 128).
inline constexpr std::size_t maxGptEntryArrayBytes = 256 * 1024;
inline constexpr std::size_t maxGptEntryArraySectors = maxGptEntryArrayBytes / sectorSize;

using Guid = std::array<std::byte, 16>;

// Why a GPT header was not taken.
enum class GptHeaderProblem {
    None,
    NoSignature,        // no "EFI PART" where the header belongs
    BadHeaderSize,      // shorter than the fields or longer than its sector
    HeaderCrc,          // the header's CRC-32 does not match
    WrongLocation,      // the header says it lies somewhere else
    BadEntrySize,       // not 128 bytes times a power of two, up to one sector
    EntryArrayTooLarge, // count × size past maxGptEntryArrayBytes
    EntriesOutsideDisk, // the entry array does not lie on the disk
    EntriesCrc,         // the entry array's CRC-32 does not match
    DiskSizeUnknown,    // the backup's place (the last sector) is not known
};

struct GptEntry {
    std::size_t slot = 0; // its index in the entry array
    Guid typeGuid{};
    std::string typeName; // the known type's name, else the GUID as text
    std::string name;     // the entry's own name, UTF-8
    std::uint64_t firstSector = 0;
    std::uint64_t limitSector = 0; // the first sector after it
};

struct GptNotes {
    bool found = false;      // a header and its entries passed their checks
    bool usedBackup = false; // ... the backup's, since the primary did not
    GptHeaderProblem primaryProblem = GptHeaderProblem::None;
    GptHeaderProblem backupProblem = GptHeaderProblem::None; // when the backup was tried
    std::size_t entriesSkipped = 0; // used entries whose last sector lies before their first
};

struct GptTable {
    std::vector<GptEntry> entries; // used entries, in slot order
    GptNotes notes;
};

// Reads the table of a disk of `totalSectors` sectors (0: unknown, no backup can be found).
GptTable readGptTable(const ReadOneSector& readSector, std::uint64_t totalSectors);

// "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7": the first three fields are stored little-endian.
std::string guidText(const Guid& guid);

// "Basic data", "EFI system", "Linux data", ... for the known type GUIDs.
std::optional<std::string_view> gptTypeName(const Guid& typeGuid);

// The entry's UTF-16LE name, up to its first NUL, as UTF-8; a unit that is no character
// (a lone surrogate) becomes U+FFFD.
std::string gptNameText(std::span<const std::byte> utf16);

} // namespace kelvane
