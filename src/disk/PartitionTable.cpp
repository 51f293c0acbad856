#include "disk/PartitionTable.h"

#include "disk/DiskInfoKey.h"
#include "job/ByteView.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kelvane {

namespace {

// Boot record (master or extended), 512 bytes:
//   446  4 × 16  partition table (an extended record uses its first 2 entries)
//   510  1       0x55
//   511  1       0xAA
constexpr std::size_t partitionTableOffset = 446;
constexpr std::size_t partitionEntrySize = 16;
constexpr std::size_t primaryEntryCount = 4;
constexpr std::size_t extendedEntryCount = 2;
constexpr std::size_t signatureOffset = 510;
constexpr std::uint8_t signatureFirst = 0x55;
constexpr std::uint8_t signatureSecond = 0xAA;

// Partition table entry, 16 bytes, little-endian:
//   4  1  type byte
//   8  4  first sector (relative to the record's base)
//   12 4  sector count
constexpr std::size_t entryTypeOffset = 4;
constexpr std::size_t entryFirstSectorOffset = 8;
constexpr std::size_t entrySectorCountOffset = 12;

constexpr std::uint8_t emptyType = 0x00;
constexpr std::uint8_t gptProtectiveType = 0xEE;
constexpr std::array<std::uint8_t, 2> extendedTypes = {0x05, 0x0F};

// Texts in a partition's first sector, tested in this order.
struct BootSectorText {
    std::size_t offset;
    std::string_view text;
    std::string_view typeName;
};
constexpr std::array<BootSectorText, 3> bootSectorTexts = {{
    {82, "FAT32", "FAT32"},
    {54, "FAT16", "FAT16"},
    {3, "NTFS", "NTFS"},
}};

// Type bytes recognised when the boot sector names no file system.
struct TypeByteName {
    std::uint8_t typeByte;
    std::string_view typeName;
};
constexpr std::array<TypeByteName, 7> typeByteNames = {{
    {0x07, "NTFS"},
    {0x01, "FAT16"},
    {0x04, "FAT16"},
    {0x06, "FAT16"},
    {0x0E, "FAT16"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32"},
}};

struct PartitionEntry {
    std::uint8_t typeByte = 0;
    std::uint32_t firstSector = 0;
    std::uint32_t sectorCount = 0;
};

using Sector = std::array<std::byte, sectorSize>;

std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t offset) {
    return std::to_integer<std::uint8_t>(bytes[offset]);
}

// The four entries lie wholly inside the sector, so every read succeeds.
PartitionEntry entryAt(const Sector& record, std::size_t index) {
    const ByteView view(record);
    const std::size_t base = partitionTableOffset + index * partitionEntrySize;
    return {view.get8u(base + entryTypeOffset).value_or(0),
            view.get32u(base + entryFirstSectorOffset).value_or(0),
            view.get32u(base + entrySectorCountOffset).value_or(0)};
}

// Either byte of the signature is enough.
bool hasBootSignature(const Sector& record) {
    return byteAt(record, signatureOffset) == signatureFirst ||
           byteAt(record, signatureOffset + 1) == signatureSecond;
}

bool isExtendedType(std::uint8_t typeByte) {
    return std::find(extendedTypes.begin(), extendedTypes.end(), typeByte) != extendedTypes.end();
}

// Collects recognised partitions, numbering them and keeping at most maxPartitions.
class PartitionList {
public:
    explicit PartitionList(DiskLayout& layout) : layout(layout) {}

    void append(std::string_view typeName, std::uint64_t firstSector, std::uint32_t sectorCount) {
        append(typeName, firstSector, firstSector + sectorCount, {});
    }

    void append(std::string_view typeName, std::uint64_t firstSector, std::uint64_t limitSector,
                std::string name) {
        if (layout.partitions.size() >= maxPartitions) {
            ++layout.notes.partitionsLeftOut; // never past the table's end
            return;
        }
        PartitionRecord record;
        record.number = static_cast<int>(layout.partitions.size()) + 1;
        record.typeName = typeName;
        record.label = partitionLabel(record.number, typeName);
        record.firstSector = firstSector;
        record.limitSector = limitSector;
        record.name = std::move(name);
        layout.partitions.push_back(std::move(record));
    }

    bool isFull() const { return layout.partitions.size() >= maxPartitions; }

private:
    DiskLayout& layout;
};

// A damaged or copied table can describe more disk than there is.
void markEndsPastDisk(DiskLayout& layout, std::uint64_t totalSectors) {
    for (PartitionRecord& partition : layout.partitions) {
        partition.endsPastDisk = totalSectors != 0 && partition.limitSector > totalSectors;
    }
}

Sector readZeroed(const ReadOneSector& readSector, std::uint64_t sector) {
    Sector buffer{};
    readSector(sector, buffer);
    return buffer;
}

// The logical partitions: each extended record lists a partition relative to itself and a
// link to the next record relative to the extended base.
void walkExtendedChain(const ReadOneSector& readSector, std::uint64_t extendedBase,
                       PartitionList& partitions, PartitionTableNotes& notes) {
    std::set<std::uint64_t> visited;
    std::uint64_t linkOffset = 0;
    for (;;) {
        const std::uint64_t recordSector = extendedBase + linkOffset;
        if (!visited.insert(recordSector).second) {
            notes.chainLooped = true; // a link back to a record already read
            return;
        }
        if (visited.size() > maxChainLinks) {
            notes.chainTooDeep = true;
            return;
        }
        const Sector record = readZeroed(readSector, recordSector);
        bool hasLink = false;
        for (std::size_t i = 0; i < extendedEntryCount; ++i) {
            const PartitionEntry entry = entryAt(record, i);
            if (entry.typeByte == emptyType) {
                continue;
            }
            const std::uint64_t firstSector = recordSector + entry.firstSector;
            Sector bootSector{};
            if (!isExtendedType(entry.typeByte)) {
                readSector(firstSector, bootSector);
            }
            if (const auto typeName = recognisePartition(bootSector, entry.typeByte)) {
                partitions.append(*typeName, firstSector, entry.sectorCount);
            } else if (isExtendedType(entry.typeByte)) {
                linkOffset = entry.firstSector;
                hasLink = true;
            }
        }
        if (!hasLink) {
            return;
        }
    }
}

// The GPT's used entries, each named by its boot sector's texts when they name a file
// system, else by its type. Boot sectors are read only for entries that are kept.
void listGptPartitions(const ReadOneSector& readSector, const GptTable& table,
                       PartitionList& partitions, PartitionTableNotes& notes) {
    for (const GptEntry& entry : table.entries) {
        if (partitions.isFull()) {
            ++notes.partitionsLeftOut;
            continue;
        }
        const Sector bootSector = readZeroed(readSector, entry.firstSector);
        const std::optional<std::string_view> fileSystem = recognisePartition(bootSector, 0);
        partitions.append(fileSystem.value_or(entry.typeName), entry.firstSector, entry.limitSector,
                          entry.name);
    }
}

} // namespace

std::string partitionLabel(int number, std::string_view typeName) {
    return "Partition - " + std::to_string(number) + " ( " + std::string(typeName) + " )";
}

std::optional<std::string_view> recognisePartition(std::span<const std::byte> bootSector,
                                                   std::uint8_t typeByte) {
    for (const BootSectorText& known : bootSectorTexts) {
        if (known.offset <= bootSector.size() &&
            known.text.size() <= bootSector.size() - known.offset &&
            std::memcmp(bootSector.data() + known.offset, known.text.data(), known.text.size()) ==
                0) {
            return known.typeName;
        }
    }
    for (const TypeByteName& known : typeByteNames) {
        if (known.typeByte == typeByte) {
            return known.typeName;
        }
    }
    return std::nullopt;
}

DiskLayout readPartitionTable(const ReadOneSector& readSector, std::uint64_t bootRecordSector,
                              std::uint64_t totalSectors) {
    DiskLayout layout;
    layout.totalSectors = totalSectors;
    const Sector bootRecord = readZeroed(readSector, bootRecordSector);
    layout.notes.hasSignature = hasBootSignature(bootRecord);
    if (!layout.notes.hasSignature) {
        return layout;
    }
    PartitionList partitions(layout);
    bool hasOtherEntries = false;
    for (std::size_t i = 0; i < primaryEntryCount; ++i) {
        const std::uint8_t typeByte = entryAt(bootRecord, i).typeByte;
        layout.notes.hasProtectiveEntry =
            layout.notes.hasProtectiveEntry || typeByte == gptProtectiveType;
        hasOtherEntries =
            hasOtherEntries || (typeByte != emptyType && typeByte != gptProtectiveType);
    }
    if (layout.notes.hasProtectiveEntry) {
        const GptTable table = readGptTable(readSector, totalSectors);
        layout.notes.gpt = table.notes;
        if (table.notes.found) {
            // A hybrid disk's boot record repeats some of them for old systems; the GPT is
            // the whole table.
            layout.notes.hybridMbr = hasOtherEntries;
            listGptPartitions(readSector, table, partitions, layout.notes);
            markEndsPastDisk(layout, totalSectors);
            return layout;
        }
    }
    std::optional<std::uint64_t> extendedBase;
    for (std::size_t i = 0; i < primaryEntryCount; ++i) {
        const PartitionEntry entry = entryAt(bootRecord, i);
        if (entry.typeByte == emptyType) {
            continue;
        }
        // Every entry's first sector is read, the extended one's too: its record could carry
        // a file system's texts.
        const Sector bootSector = readZeroed(readSector, entry.firstSector);
        if (const auto typeName = recognisePartition(bootSector, entry.typeByte)) {
            partitions.append(*typeName, entry.firstSector, entry.sectorCount);
        } else if (isExtendedType(entry.typeByte)) {
            extendedBase = entry.firstSector; // a later extended entry replaces an earlier one
        }
    }
    if (extendedBase) {
        walkExtendedChain(readSector, *extendedBase, partitions, layout.notes);
    }
    markEndsPastDisk(layout, totalSectors);
    return layout;
}

DiskLayout readPartitionTable(SectorReader& reader, int diskNumber, std::uint64_t bootRecordSector,
                              std::uint64_t totalSectors) {
    const std::optional<std::string> devicePath = devicePathForDisk(diskNumber);
    const ReadOneSector readSector = [&](std::uint64_t sector,
                                         std::span<std::byte, sectorSize> buffer) {
        if (devicePath) {
            reader.read(*devicePath, sector, 1, buffer.data());
        }
    };
    return readPartitionTable(readSector, bootRecordSector, totalSectors);
}

const DiskLayout& readPartitions(DiskLayouts& layouts, SectorReader& reader,
                                 SettingsStore& settings, int diskNumber,
                                 std::uint64_t bootRecordSector) {
    DiskLayout& layout = layouts[diskNumber];
    layout = readPartitionTable(reader, diskNumber, bootRecordSector,
                                diskTotalSectors(settings, diskNumber));
    return layout;
}

} // namespace kelvane
