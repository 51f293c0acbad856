/*
 * Searches the free parts of a disk for file systems by reading single sectors at the places where
 * a partition is likely to start. uncoveredRanges turns the partitions into gaps, nextPlace walks
 * through a gap, and bootSectorKind and headerKind judge the sectors read there. A volume found is
 * stepped over when its stated size fits the gap.
 */
#include "disk/BootRecordScan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace kelvane {

namespace {

using Sector = std::array<std::byte, sectorSize>;

constexpr std::uint64_t alignedStep = 2048;    // 1 MiB, where tools start partitions now
constexpr std::uint64_t cylinderStep = 16065;  // 255 heads x 63 sectors, the older places
constexpr std::uint64_t trackSectors = 63;     // a partition began one track into its cylinder
constexpr std::uint64_t fat32BackupOffset = 6; // the usual place of a FAT32 backup boot sector

// Works from the last byte back to the first, so the byte at the lowest address ends up least
// significant: bytes 00 02 give 0x0200, which is 512. The caller must keep the field inside the
// sector and at most 8 bytes long.
std::uint64_t little(const Sector& sector, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        value = value << 8 | std::to_integer<std::uint64_t>(sector[at + i]);
    }
    return value;
}

std::uint64_t big(const Sector& sector, std::size_t at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value = value << 8 | std::to_integer<std::uint64_t>(sector[at + i]);
    }
    return value;
}

bool holds(const Sector& sector, std::size_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast turns a negative char such as \xAA into the byte 0xAA, so the comparison holds
        // whether char is signed or not.
        if (sector[at + i] != static_cast<std::byte>(text[i])) {
            return false;
        }
    }
    return true;
}

bool isPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Sectors of 512 bytes in `units` units of `unitBytes` bytes; 0 when it would overflow.
std::uint64_t sectorsOf(std::uint64_t units, std::uint64_t unitBytes) {
    if (unitBytes == 0 || units > UINT64_MAX / unitBytes) {
        return 0;
    }
    return units * unitBytes / sectorSize;
}

// A sectorCount of 0 means the size is unknown; the scan then goes on at the next place instead of
// skipping a volume's length.
struct Recognised {
    std::string typeName;
    std::uint64_t sectorCount = 0;
};

// A FAT, exFAT or NTFS boot sector.
std::optional<Recognised> bootSectorKind(const Sector& sector) {
    if (!holds(sector, 510, "\x55\xAA")) {
        return std::nullopt;
    }
    if (holds(sector, 3, "NTFS    ")) {
        // The NTFS total leaves out the volume's last sector, which holds the backup boot sector,
        // hence the 1 added.
        return Recognised{"NTFS", sectorsOf(little(sector, 40, 8) + 1, little(sector, 11, 2))};
    }
    if (holds(sector, 3, "EXFAT   ")) {
        // The sector size is stored as a power of two: 9 means 512 bytes, 12 means 4096. A shift
        // of 16 or more gives an unknown size, but the volume still counts as exFAT.
        const std::uint64_t shift = little(sector, 108, 1);
        return Recognised{"exFAT",
                          shift < 16 ? sectorsOf(little(sector, 72, 8), 1ULL << shift) : 0};
    }
    const std::uint64_t bytesPerSector = little(sector, 11, 2);
    const std::uint64_t sectorsPerCluster = little(sector, 13, 1);
    // Offset 3 holds no fixed signature on FAT, so the layout fields must make sense before the
    // type text is looked at. The reserved sector count at 14 and the number of FATs at 16 cannot
    // be 0.
    const bool saneLayout = bytesPerSector >= 512 && bytesPerSector <= 4096 &&
                            isPowerOfTwo(bytesPerSector) && isPowerOfTwo(sectorsPerCluster) &&
                            little(sector, 14, 2) != 0 && little(sector, 16, 1) != 0;
    if (!saneLayout) {
        return std::nullopt;
    }
    // The 16-bit total is 0 when the volume is too large for it; the 32-bit total at 32 is used
    // then.
    const std::uint64_t small = little(sector, 19, 2);
    const std::uint64_t total =
        sectorsOf(small != 0 ? small : little(sector, 32, 4), bytesPerSector);
    if (holds(sector, 82, "FAT32")) {
        return Recognised{"FAT32", total};
    }
    if (holds(sector, 54, "FAT16") || holds(sector, 54, "FAT12") || holds(sector, 54, "FAT")) {
        return Recognised{holds(sector, 54, "FAT12") ? "FAT12" : "FAT16", total};
    }
    return std::nullopt;
}

// An ext superblock or an HFS+ volume header: both lie 1024 bytes into the volume.
std::optional<Recognised> headerKind(const Sector& header) {
    if (little(header, 56, 2) == 0xEF53) {
        // The block size is 1024 shifted left by this value: 2 gives 4096 bytes, so 1000 blocks
        // make 8000 sectors. The limit of 6 allows blocks up to 64 KiB.
        const std::uint64_t logBlock = little(header, 24, 4);
        const std::uint64_t blocks = little(header, 4, 4);
        if (logBlock <= 6 && blocks != 0) {
            return Recognised{"ext", sectorsOf(blocks, 1024ULL << logBlock)};
        }
    }
    // HFS+ stores its numbers big-endian, unlike the other formats recognised here.
    if ((holds(header, 0, "H+") || holds(header, 0, "HX")) &&
        (big(header, 2, 2) == 4 || big(header, 2, 2) == 5)) {
        const std::uint64_t blockSize = big(header, 40, 4);
        if (isPowerOfTwo(blockSize) && blockSize >= 512) {
            return Recognised{"HFS+", sectorsOf(big(header, 44, 4), blockSize)};
        }
    }
    return std::nullopt;
}

// The first place at or after `sector` where a partition would have been started.
std::uint64_t nextPlace(std::uint64_t sector) {
    // Gives the first sector of the form offset + n * step that is not below `sector`. The three
    // series together yield 0, 63, 2048, 4096 and so on, with 16065 and 16128 falling between
    // 14336 and 16384.
    const auto roundUp = [sector](std::uint64_t step, std::uint64_t offset) {
        if (sector <= offset) {
            return offset;
        }
        const std::uint64_t steps = (sector - offset + step - 1) / step;
        // A place too large for 64 bits becomes UINT64_MAX, which is below no limit, so the
        // caller's loop ends.
        return steps > (UINT64_MAX - offset) / step ? UINT64_MAX : offset + steps * step;
    };
    return std::min(
        {roundUp(alignedStep, 0), roundUp(cylinderStep, 0), roundUp(cylinderStep, trackSectors)});
}

} // namespace

BootRecordScan scanForBootRecords(const ReadOneSector& readSector,
                                  const std::vector<SectorRange>& gaps) {
    BootRecordScan scan;
    std::uint64_t places = 0;
    const auto read = [&readSector](std::uint64_t at) {
        Sector buffer{};
        readSector(at, buffer);
        return buffer;
    };
    for (const SectorRange& gap : gaps) {
        for (std::uint64_t place = nextPlace(gap.firstSector); place < gap.limitSector;
             place = nextPlace(place + 1)) {
            // The count runs on across the gaps, and a place counts once even when three sectors
            // are read for it. Records found before the bound are still returned.
            if (++places > maxBootRecordPlaces) {
                scan.boundReached = true;
                return scan;
            }
            FoundBootRecord record;
            record.firstSector = place;
            std::optional<Recognised> kind = bootSectorKind(read(place));
            // Byte 1024 of the volume is two sectors on, and that sector must still lie inside the
            // gap.
            if (!kind && place + 2 < gap.limitSector) {
                kind = headerKind(read(place + 2));
            }
            if (!kind && place + fat32BackupOffset < gap.limitSector) {
                const Sector backup = read(place + fat32BackupOffset);
                std::optional<Recognised> backupKind = bootSectorKind(backup);
                // The copy must name sector 6 as its own backup place, which agrees with a volume
                // starting at `place`.
                if (backupKind && backupKind->typeName == "FAT32" &&
                    little(backup, 50, 2) == fat32BackupOffset) {
                    kind = std::move(backupKind);
                    record.fromBackup = true;
                }
            }
            if (!kind) {
                continue;
            }
            record.typeName = kind->typeName;
            record.sectorCount = kind->sectorCount;
            scan.found.push_back(record);
            // Nothing inside a volume found is looked at (its own files may hold boot records),
            // unless its size runs past the gap: then the size is not to be trusted.
            if (record.sectorCount > 1 && record.sectorCount <= gap.limitSector - place) {
                // Stops on the volume's last sector because the loop adds 1 itself: 4096 sectors
                // at 2048 give 6143, and the next place is 6144.
                place += record.sectorCount - 1;
            }
        }
    }
    return scan;
}

BootRecordScan scanForBootRecords(SectorReader& reader, int diskNumber, const DiskLayout& layout) {
    const std::optional<std::string> devicePath = devicePathForDisk(diskNumber);
    if (!devicePath || layout.totalSectors == 0) {
        return {};
    }
    std::vector<SectorRange> taken;
    for (const PartitionRecord& partition : layout.partitions) {
        taken.push_back(partition.searchRange(layout.totalSectors));
    }
    const ReadOneSector readSector = [&](std::uint64_t sector,
                                         std::span<std::byte, sectorSize> buffer) {
        reader.read(*devicePath, sector, 1, buffer.data());
    };
    return scanForBootRecords(readSector, uncoveredRanges(taken, layout.totalSectors));
}

std::vector<SectorRange> uncoveredRanges(std::vector<SectorRange> taken,
                                         std::uint64_t diskSectors) {
    std::sort(taken.begin(), taken.end(), [](const SectorRange& a, const SectorRange& b) {
        return a.firstSector < b.firstSector;
    });
    std::vector<SectorRange> gaps;
    // Everything below `reached` is already covered or noted as a gap, so overlapping ranges do no
    // harm. With [100, 200) and [150, 180) taken on a disk of 300 sectors, the gaps are [0, 100)
    // and [200, 300).
    std::uint64_t reached = 0;
    for (const SectorRange& range : taken) {
        if (range.isEmpty()) {
            continue;
        }
        if (range.firstSector > reached) {
            gaps.push_back({reached, std::min(range.firstSector, diskSectors)});
        }
        reached = std::max(reached, range.limitSector);
    }
    if (reached < diskSectors) {
        gaps.push_back({reached, diskSectors});
    }
    std::erase_if(gaps, [](const SectorRange& gap) { return gap.isEmpty(); });
    return gaps;
}

} // namespace kelvane
