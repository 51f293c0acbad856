#include "platform/ImageCapacity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kelvane {

namespace {

using namespace std::string_view_literals;

// Bytes read from the file, with getters that answer nothing past what was read.
class FileBytes {
public:
    FileBytes(const ReadImageBytes& read, std::uint64_t byteOffset, std::size_t count)
        : bytes(count) {
        bytes.resize(read(byteOffset, bytes));
    }
    std::size_t size() const { return bytes.size(); }
    bool matches(std::size_t offset, std::string_view mark) const {
        return offset <= bytes.size() && bytes.size() - offset >= mark.size() &&
               std::memcmp(bytes.data() + offset, mark.data(), mark.size()) == 0;
    }
    bool matches(std::size_t offset, std::span<const std::uint8_t> mark) const {
        return offset <= bytes.size() && bytes.size() - offset >= mark.size() &&
               std::memcmp(bytes.data() + offset, mark.data(), mark.size()) == 0;
    }
    std::optional<std::uint64_t> bigEndian(std::size_t offset, std::size_t width) const {
        return number(offset, width, true);
    }
    std::optional<std::uint64_t> littleEndian(std::size_t offset, std::size_t width) const {
        return number(offset, width, false);
    }

private:
    std::optional<std::uint64_t> number(std::size_t offset, std::size_t width,
                                        bool isBigEndian) const {
        if (offset > bytes.size() || bytes.size() - offset < width) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = isBigEndian ? offset + i : offset + width - 1 - i;
            value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at]);
        }
        return value;
    }

    std::vector<std::byte> bytes;
};

// VHD: a 512-byte footer at the file's end (a dynamic disk keeps a copy at its start), all
// fields big-endian. A dynamic or differencing disk's header lies at the footer's data offset.
constexpr std::size_t vhdFooterBytes = 512;
constexpr std::size_t vhdFooterDataOffset = 16; // 8: the dynamic header's file offset
constexpr std::size_t vhdFooterDiskType = 60;   // 4: 2 fixed, 3 dynamic, 4 differencing
constexpr std::uint64_t vhdFixedDisk = 2;
constexpr std::size_t vhdDynamicHeaderBytes = 1024;
constexpr std::size_t vhdHeaderMaxTableEntries = 28; // 4: entries of the block table
constexpr std::size_t vhdHeaderBlockBytes = 32;      // 4: bytes each entry maps

std::optional<std::uint64_t> vhdHeldBytes(std::uint64_t fileBytes, const ReadImageBytes& read) {
    if (fileBytes < vhdFooterBytes) {
        return std::nullopt;
    }
    FileBytes footer(read, fileBytes - vhdFooterBytes, vhdFooterBytes);
    if (!footer.matches(0, "conectix"sv)) {
        footer = FileBytes(read, 0, vhdFooterBytes); // the copy a dynamic disk starts with
    }
    if (!footer.matches(0, "conectix"sv)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> diskType = footer.bigEndian(vhdFooterDiskType, 4);
    if (diskType == vhdFixedDisk) {
        return std::min(fileBytes - vhdFooterBytes, vhdLargestMediaBytes);
    }
    const std::optional<std::uint64_t> headerOffset = footer.bigEndian(vhdFooterDataOffset, 8);
    if (!headerOffset || *headerOffset >= fileBytes) {
        return vhdLargestMediaBytes;
    }
    const FileBytes header(read, *headerOffset, vhdDynamicHeaderBytes);
    const std::optional<std::uint64_t> entries = header.bigEndian(vhdHeaderMaxTableEntries, 4);
    const std::optional<std::uint64_t> blockBytes = header.bigEndian(vhdHeaderBlockBytes, 4);
    if (!header.matches(0, "cxsparse"sv) || !entries || !blockBytes) {
        return vhdLargestMediaBytes;
    }
    return std::min(*entries * *blockBytes, vhdLargestMediaBytes); // 32 × 32 bits: no overflow
}

// VHDX: a region table at 192 KiB names the block table (BAT) and the metadata region; the
// metadata table names the items. GUIDs are stored as their bytes in the usual mixed order; all
// numbers are little-endian.
using Guid = std::array<std::uint8_t, 16>;
constexpr Guid vhdxBatRegion = {0x66, 0x77, 0xC2, 0x2D, 0x23, 0xF6, 0x00, 0x42,
                                0x9D, 0x64, 0x11, 0x5E, 0x9B, 0xFD, 0x4A, 0x08};
constexpr Guid vhdxMetadataRegion = {0x06, 0xA2, 0x7C, 0x8B, 0x90, 0x47, 0x9A, 0x4B,
                                     0xB8, 0xFE, 0x57, 0x5F, 0x05, 0x0F, 0x88, 0x6E};
constexpr Guid vhdxFileParameters = {0x37, 0x67, 0xA1, 0xCA, 0x36, 0xFA, 0x43, 0x4D,
                                     0xB3, 0xB6, 0x33, 0xF0, 0xAA, 0x44, 0xE7, 0x6B};
constexpr Guid vhdxLogicalSectorSize = {0x1D, 0xBF, 0x41, 0x81, 0x6F, 0xA9, 0x09, 0x47,
                                        0xBA, 0x47, 0xF2, 0x33, 0xA8, 0xFA, 0xAB, 0x5F};
constexpr std::uint64_t vhdxRegionTableOffset = 192 * 1024;
constexpr std::size_t vhdxTableBytes = 64 * 1024;  // the region and the metadata table
constexpr std::size_t vhdxRegionEntryCount = 8;    // 4
constexpr std::size_t vhdxRegionEntries = 16;      // 32 each: GUID, offset 8, length 4, ...
constexpr std::size_t vhdxMetadataEntryCount = 10; // 2
constexpr std::size_t vhdxMetadataEntries = 32;    // 32 each: GUID, offset 4, length 4, ...
constexpr std::size_t vhdxEntryBytes = 32;
constexpr std::uint64_t vhdxMaxEntries = 2047;
constexpr std::uint64_t vhdxSectorsPerBitmap = std::uint64_t{1} << 23;
constexpr std::uint64_t vhdxBatEntryBytes = 8;

struct VhdxRegion {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

std::optional<VhdxRegion> vhdxRegion(const FileBytes& table, const Guid& id) {
    const std::uint64_t count =
        std::min(table.littleEndian(vhdxRegionEntryCount, 4).value_or(0), vhdxMaxEntries);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = vhdxRegionEntries + i * vhdxEntryBytes;
        if (table.matches(entry, id)) {
            const auto offset = table.littleEndian(entry + 16, 8);
            const auto length = table.littleEndian(entry + 24, 4);
            if (offset && length) {
                return VhdxRegion{*offset, *length};
            }
        }
    }
    return std::nullopt;
}

// A metadata item's 4-byte value.
std::optional<std::uint64_t> vhdxItem(const FileBytes& metadata, const Guid& id,
                                      const ReadImageBytes& read, std::uint64_t regionOffset) {
    const std::uint64_t count =
        std::min(metadata.littleEndian(vhdxMetadataEntryCount, 2).value_or(0), vhdxMaxEntries);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = vhdxMetadataEntries + i * vhdxEntryBytes;
        if (metadata.matches(entry, id)) {
            const std::optional<std::uint64_t> offset = metadata.littleEndian(entry + 16, 4);
            if (!offset || *offset > UINT64_MAX - regionOffset) {
                return std::nullopt;
            }
            return FileBytes(read, regionOffset + *offset, 4).littleEndian(0, 4);
        }
    }
    return std::nullopt;
}

// The payload blocks the BAT maps: after every `chunkRatio` payload entries comes one entry for
// a sector bitmap.
std::optional<std::uint64_t> vhdxHeldBytes(const ReadImageBytes& read) {
    const FileBytes regions(read, vhdxRegionTableOffset, vhdxTableBytes);
    if (!regions.matches(0, "regi"sv)) {
        return vhdxLargestMediaBytes;
    }
    const std::optional<VhdxRegion> bat = vhdxRegion(regions, vhdxBatRegion);
    const std::optional<VhdxRegion> metadataRegion = vhdxRegion(regions, vhdxMetadataRegion);
    if (!bat || !metadataRegion) {
        return vhdxLargestMediaBytes;
    }
    const FileBytes metadata(read, metadataRegion->offset, vhdxTableBytes);
    if (!metadata.matches(0, "metadata"sv)) {
        return vhdxLargestMediaBytes;
    }
    const auto blockBytes = vhdxItem(metadata, vhdxFileParameters, read, metadataRegion->offset);
    const auto sectorBytes =
        vhdxItem(metadata, vhdxLogicalSectorSize, read, metadataRegion->offset);
    // Blocks are 1 MiB to 256 MiB, sectors 512 or 4096 bytes: anything else is not a VHDX
    // the library reads either.
    if (!blockBytes || *blockBytes < (1 << 20) || *blockBytes > (256 << 20) ||
        (*blockBytes & (*blockBytes - 1)) != 0 || !sectorBytes ||
        (*sectorBytes != 512 && *sectorBytes != 4096)) {
        return vhdxLargestMediaBytes;
    }
    const std::uint64_t chunkRatio = vhdxSectorsPerBitmap * *sectorBytes / *blockBytes;
    const std::uint64_t entries = bat->length / vhdxBatEntryBytes;
    const std::uint64_t payloadEntries =
        entries / (chunkRatio + 1) * chunkRatio + std::min(entries % (chunkRatio + 1), chunkRatio);
    // 2^29 entries × 2^28 bytes at most: no overflow.
    return std::min(payloadEntries * *blockBytes, vhdxLargestMediaBytes);
}

// AFF: the file's 8-byte mark, then segments: "AFF\0", name length, data length and argument
// (4 bytes each, big-endian), the name, the data, "ATT\0" and the segment's length (4). The
// "pagesize" segment (older files: "segsize") carries the page size as its argument; it comes
// among the first segments, before the pages.
constexpr std::size_t affMarkBytes = 8;
constexpr std::size_t affHeadBytes = 64 * 1024;
constexpr std::size_t affSegmentHeadBytes = 16;
constexpr std::size_t affSegmentTailBytes = 8;
constexpr int maxAffHeadSegments = 64;

std::uint64_t affPageBytes(const ReadImageBytes& read) {
    const FileBytes head(read, 0, affHeadBytes);
    std::optional<std::uint64_t> pageBytes;
    std::size_t at = affMarkBytes;
    for (int segment = 0; segment < maxAffHeadSegments && head.matches(at, "AFF\0"sv); ++segment) {
        const auto nameBytes = head.bigEndian(at + 4, 4);
        const auto dataBytes = head.bigEndian(at + 8, 4);
        const auto argument = head.bigEndian(at + 12, 4);
        if (!nameBytes || !dataBytes || !argument) {
            break;
        }
        const std::size_t name = at + affSegmentHeadBytes;
        const std::uint64_t whole =
            affSegmentHeadBytes + *nameBytes + *dataBytes + affSegmentTailBytes;
        const bool namesPageSize = (*nameBytes == 8 && head.matches(name, "pagesize"sv)) ||
                                   (*nameBytes == 7 && head.matches(name, "segsize"sv));
        if (namesPageSize) {
            // Should two disagree, the smaller page is the safer one to take for failed.
            pageBytes = std::min(pageBytes.value_or(*argument), *argument);
        }
        if (whole > head.size() - at) {
            break; // a page's data: the segments before it have been seen
        }
        at += static_cast<std::size_t>(whole);
    }
    if (!pageBytes || *pageBytes == 0 || *pageBytes % 512 != 0 ||
        *pageBytes > affLargestPageBytes) {
        return 0;
    }
    return *pageBytes;
}

} // namespace

std::optional<std::uint64_t> imageHeldBytes(ImageFormat format, std::uint64_t fileBytes,
                                            const ReadImageBytes& read) {
    switch (format) {
    case ImageFormat::Vhd:
        return vhdHeldBytes(fileBytes, read);
    case ImageFormat::Vhdx:
        return vhdxHeldBytes(read);
    case ImageFormat::Raw:
    case ImageFormat::SplitRaw:
    case ImageFormat::Ewf:
    case ImageFormat::Vmdk:
    case ImageFormat::Aff:
        break;
    }
    return std::nullopt;
}

std::uint64_t imageWindowBytes(ImageFormat format, const ReadImageBytes& read) {
    return format == ImageFormat::Aff ? affPageBytes(read) : 0;
}

} // namespace kelvane
