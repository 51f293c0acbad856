/*
 * Reads a GUID partition table through a callback that fetches one sector at a time. A header is
 * checked in full before its entry array is fetched, and the array's CRC is checked before an
 * entry is parsed. The primary header is tried first and the backup only if the primary fails; the
 * notes keep the reason for each failure. Type GUIDs are turned into text and looked up by that
 * text, and names are converted from UTF-16 to UTF-8.
 */
#include "disk/GptTable.h"

#include "disk/Crc32.h"
#include "job/ByteView.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kelvane {

namespace {

// GPT header, one sector, little-endian:
//   0   8  "EFI PART"
//   12  4  header size (92 for every revision so far)
//   16  4  CRC-32 of the header's bytes, this field taken as zero
//   24  8  the sector this header lies in
//   72  8  first sector of the entry array
//   80  4  number of entries
//   84  4  size of one entry
//   88  4  CRC-32 of the entry array (count × size bytes)
constexpr std::string_view headerSignature = "EFI PART";
constexpr std::size_t headerSizeField = 12;
constexpr std::size_t headerCrcField = 16;
constexpr std::size_t myLocationField = 24;
constexpr std::size_t entryArrayField = 72;
constexpr std::size_t entryCountField = 80;
constexpr std::size_t entrySizeField = 84;
constexpr std::size_t entryArrayCrcField = 88;
constexpr std::uint32_t minHeaderSize = 92;
constexpr std::uint64_t primaryHeaderSector = 1;

// Partition entry, little-endian:
//   0   16  type GUID (all zero: the entry is not used)
//   32  8   first sector
//   40  8   last sector (inclusive)
//   56  72  name, UTF-16LE, NUL-padded
constexpr std::size_t typeGuidOffset = 0;
constexpr std::size_t firstSectorOffset = 32;
constexpr std::size_t lastSectorOffset = 40;
constexpr std::size_t nameOffset = 56;
constexpr std::size_t nameBytes = 72;
// The name field ends at 56 + 72 = 128, so an entry of the smallest size still holds every field
// read from it.
constexpr std::uint32_t minEntrySize = 128;
constexpr std::uint32_t maxEntrySize = 4096;

struct KnownType {
    std::string_view guid;
    std::string_view name;
};
// The lookup compares text exactly, so a new GUID must be written as guidText prints it: upper
// case, with hyphens.
constexpr std::array<KnownType, 17> knownTypes = {{
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Basic data"},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery"},
    {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", "LDM metadata"},
    {"AF9B60A0-1431-4F62-BC68-3311714A69AD", "LDM data"},
    {"E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D", "Storage Spaces"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux data"},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux root (x86-64)"},
    {"933AC7E1-2EB4-4F13-B844-0E14E2AEF915", "Linux home"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Apple HFS+"},
    {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple APFS"},
    {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD data"},
}};

using Sector = std::array<std::byte, sectorSize>;

// The array fields may be used only when problem is None; an early return leaves them zero or not
// yet checked.
struct CheckedHeader {
    GptHeaderProblem problem = GptHeaderProblem::None;
    std::uint64_t entryArraySector = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t entryArrayCrc = 0;
};

// Accepts 128, 256, 512, 1024, 2048 and 4096. Zero is refused, which entriesOf needs because it
// divides by this size.
bool isEntrySize(std::uint32_t size) {
    for (std::uint32_t allowed = minEntrySize; allowed <= maxEntrySize; allowed *= 2) {
        if (size == allowed) {
            return true;
        }
    }
    return false;
}

// Every field lies inside the sector, so every get succeeds.
CheckedHeader checkHeader(const Sector& sector, std::uint64_t location,
                          std::uint64_t totalSectors) {
    CheckedHeader header;
    const ByteView view(sector);
    if (std::memcmp(sector.data(), headerSignature.data(), headerSignature.size()) != 0) {
        header.problem = GptHeaderProblem::NoSignature;
        return header;
    }
    // The size is bounded before the CRC is computed, because it sets how many bytes of the
    // one-sector copy are summed.
    const std::uint32_t headerSize = view.get32u(headerSizeField).value_or(0);
    if (headerSize < minHeaderSize || headerSize > sectorSize) {
        header.problem = GptHeaderProblem::BadHeaderSize;
        return header;
    }
    // The CRC field is cleared in a copy, so the stored value can still be read from the original
    // sector for the comparison.
    Sector zeroedCrc = sector;
    std::memset(zeroedCrc.data() + headerCrcField, 0, 4);
    if (crc32(std::span(zeroedCrc).first(headerSize)) != view.get32u(headerCrcField).value_or(0)) {
        header.problem = GptHeaderProblem::HeaderCrc;
        return header;
    }
    // A header with a good CRC is still refused if it was written for another sector, such as a
    // primary header copied to the disk's end.
    if (view.get64u(myLocationField).value_or(0) != location) {
        header.problem = GptHeaderProblem::WrongLocation;
        return header;
    }
    header.entryArraySector = view.get64u(entryArrayField).value_or(0);
    header.entryCount = view.get32u(entryCountField).value_or(0);
    header.entrySize = view.get32u(entrySizeField).value_or(0);
    header.entryArrayCrc = view.get32u(entryArrayCrcField).value_or(0);
    if (!isEntrySize(header.entrySize)) {
        header.problem = GptHeaderProblem::BadEntrySize;
        return header;
    }
    // Both factors are 32-bit: the product fits in 64 bits.
    const std::uint64_t arrayBytes = std::uint64_t{header.entryCount} * header.entrySize;
    // This must come before readEntryArray, which allocates by this size. 2048 entries of 128
    // bytes make 262144 and pass; 2049 make 262272 and are refused.
    if (arrayBytes > maxGptEntryArrayBytes) {
        header.problem = GptHeaderProblem::EntryArrayTooLarge;
        return header;
    }
    // Rounded up, so a partly filled last sector counts. The check below subtracts the start from
    // the disk's size instead of adding to it, so a huge start sector cannot wrap round and pass.
    // With an unknown size (0), only a start at sector 0 is refused.
    const std::uint64_t arraySectors = (arrayBytes + sectorSize - 1) / sectorSize;
    // The array lies between the boot record and the disk's end, never on the boot record.
    if (header.entryArraySector == 0 ||
        (totalSectors != 0 && (header.entryArraySector > totalSectors ||
                               arraySectors > totalSectors - header.entryArraySector))) {
        header.problem = GptHeaderProblem::EntriesOutsideDisk;
    }
    return header;
}

// Takes only a header that checkHeader passed, since the count and size are not bounded again
// here.
std::vector<std::byte> readEntryArray(const ReadOneSector& readSector,
                                      const CheckedHeader& header) {
    const std::size_t arrayBytes = std::size_t{header.entryCount} * header.entrySize;
    const std::size_t arraySectors = (arrayBytes + sectorSize - 1) / sectorSize;
    // The buffer holds whole sectors because the callback fills one at a time. It starts as zeros,
    // so a sector the callback leaves untouched stays zero, and the CRC check in readAt decides
    // whether the array is taken.
    std::vector<std::byte> bytes(arraySectors * sectorSize);
    for (std::size_t i = 0; i < arraySectors; ++i) {
        readSector(header.entryArraySector + i,
                   std::span<std::byte, sectorSize>(bytes.data() + i * sectorSize, sectorSize));
    }
    // The array's CRC covers exactly count × size bytes, so the rest of the last sector is cut off
    // before it is computed.
    bytes.resize(arrayBytes);
    return bytes;
}

// Writes the lead byte, then six bits in each following byte: U+20AC becomes E2 82 AC. Surrogates
// are not checked for here; gptNameText combines or replaces them first.
void appendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

GptTable entriesOf(std::span<const std::byte> array, std::uint32_t entrySize) {
    GptTable table;
    const std::size_t count = array.size() / entrySize;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const ByteView entry(array.subspan(slot * entrySize, entrySize));
        Guid type{};
        std::memcpy(type.data(), array.data() + slot * entrySize + typeGuidOffset, type.size());
        if (std::all_of(type.begin(), type.end(), [](std::byte b) { return b == std::byte{0}; })) {
            continue; // an unused entry
        }
        const std::uint64_t first = entry.get64u(firstSectorOffset).value_or(0);
        const std::uint64_t last = entry.get64u(lastSectorOffset).value_or(0);
        // The largest 64-bit value is refused because last + 1 would wrap to 0.
        if (last < first || last == std::numeric_limits<std::uint64_t>::max()) {
            ++table.notes.entriesSkipped; // ends before it starts, or has no limit sector
            continue;
        }
        GptEntry parsed;
        // The slot is the position in the array, so it keeps counting over entries that were left
        // out and can differ from the index in table.entries.
        parsed.slot = slot;
        parsed.typeGuid = type;
        // For an unknown type the view points into the temporary string from guidText, which lives
        // only to the end of this statement, so it is copied into a std::string here.
        parsed.typeName = std::string(gptTypeName(type).value_or(guidText(type)));
        parsed.name = gptNameText(array.subspan(slot * entrySize + nameOffset, nameBytes));
        parsed.firstSector = first;
        // The stored last sector is inclusive: 2048 to 4095 gives a limit of 4096, and limit minus
        // first is the length, 2048.
        parsed.limitSector = last + 1;
        table.entries.push_back(std::move(parsed));
    }
    return table;
}

// The header at `location` and its entries, or the reason they were not taken.
std::optional<GptTable> readAt(const ReadOneSector& readSector, std::uint64_t location,
                               std::uint64_t totalSectors, GptHeaderProblem& problem) {
    // Starts as zeros, so if the callback leaves it untouched the header is reported as
    // NoSignature.
    Sector sector{};
    readSector(location, sector);
    const CheckedHeader header = checkHeader(sector, location, totalSectors);
    problem = header.problem;
    if (problem != GptHeaderProblem::None) {
        return std::nullopt;
    }
    const std::vector<std::byte> array = readEntryArray(readSector, header);
    if (crc32(array) != header.entryArrayCrc) {
        problem = GptHeaderProblem::EntriesCrc;
        return std::nullopt;
    }
    return entriesOf(array, header.entrySize);
}

} // namespace

GptTable readGptTable(const ReadOneSector& readSector, std::uint64_t totalSectors) {
    GptHeaderProblem primaryProblem = GptHeaderProblem::NoSignature;
    // A disk of one sector has no room for a header: nothing past it is read.
    if (totalSectors == 0 || totalSectors > primaryHeaderSector) {
        // On success the other notes keep their defaults, and the backup is not read or compared.
        if (std::optional<GptTable> primary =
                readAt(readSector, primaryHeaderSector, totalSectors, primaryProblem)) {
            primary->notes.found = true;
            return std::move(*primary);
        }
    }
    GptHeaderProblem backupProblem = GptHeaderProblem::DiskSizeUnknown;
    std::optional<GptTable> backup;
    // Needs at least three sectors: on a disk of two, the last sector is sector 1, where the
    // primary was already tried.
    if (totalSectors > primaryHeaderSector + 1) {
        backup = readAt(readSector, totalSectors - 1, totalSectors, backupProblem);
    }
    // The notes are set one by one below so that the entriesSkipped count that came with the
    // backup's table survives.
    GptTable table = backup ? std::move(*backup) : GptTable{};
    table.notes.found = backup.has_value();
    table.notes.usedBackup = backup.has_value();
    table.notes.primaryProblem = primaryProblem;
    table.notes.backupProblem = backup ? GptHeaderProblem::None : backupProblem;
    return table;
}

// The first printed byte is stored byte 3, so 28 73 2A C1 prints as C12A7328. Hyphens before bytes
// 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
std::string guidText(const Guid& guid) {
    // Stored order of the bytes for each printed position.
    constexpr std::array<std::size_t, 16> order = {3, 2, 1,  0,  5,  4,  7,  6,
                                                   8, 9, 10, 11, 12, 13, 14, 15};
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        const auto value = std::to_integer<unsigned>(guid[order[i]]);
        text += digits[value >> 4];
        text += digits[value & 0xF];
    }
    return text;
}

// The returned view points at a string literal in the table, so it stays valid after the call.
std::optional<std::string_view> gptTypeName(const Guid& typeGuid) {
    const std::string text = guidText(typeGuid);
    for (const KnownType& known : knownTypes) {
        if (known.guid == text) {
            return known.name;
        }
    }
    return std::nullopt;
}

std::string gptNameText(std::span<const std::byte> utf16) {
    constexpr std::uint32_t replacement = 0xFFFD;
    std::string text;
    const ByteView view(utf16);
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const std::uint32_t unit = view.get16u(i).value_or(0);
        if (unit == 0) {
            break;
        }
        // A high surrogate joins with the unit after it only if that is a low one: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = U+1F600. Otherwise it is replaced alone, and the next unit is
        // handled in its own turn.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < utf16.size()) {
            const std::uint32_t low = view.get16u(i + 2).value_or(0);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low half; the loop's own step then passes the high half.
                i += 2;
                continue;
            }
        }
        appendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? replacement : unit);
    }
    return text;
}

} // namespace kelvane
