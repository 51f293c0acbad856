/*
 * Assembles container files byte by byte: a complete dynamic VHD and the start of an AFF file. For
 * the VHD, the block data is laid out while the table is filled with each block's sector, then the
 * same footer is placed at both ends. The claimed size goes into the footer unchecked, so it need
 * not agree with the table or the blocks.
 */
#include "support/ContainerImages.h"

namespace kelvane::test {

namespace {

void putBigEndian(std::string& bytes, std::size_t offset, std::uint64_t value, int width) {
    // Fills from the last byte back: 0x10000 in width 4 becomes 00 01 00 00. Bits beyond the width
    // are dropped.
    for (int i = width - 1; i >= 0; --i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// The one's complement of the byte sum, the checksum field counted as zero.
void putChecksum(std::string& bytes, std::size_t field) {
    // The field must still be zero here and every other byte final, since the sum runs over the
    // whole structure and is not redone.
    std::uint32_t sum = 0;
    for (const char c : bytes) {
        sum += static_cast<unsigned char>(c);
    }
    putBigEndian(bytes, field, ~sum, 4);
}

constexpr std::size_t sector = 512;

std::string vhdFooter(const DynamicVhd& shape) {
    std::string footer(sector, '\0');
    footer.replace(0, 8, "conectix");
    putBigEndian(footer, 8, 2, 4);        // features: reserved bit
    putBigEndian(footer, 12, 0x10000, 4); // version 1.0
    putBigEndian(footer, 16, sector, 8);  // the dynamic header follows the first footer
    footer.replace(28, 4, "kvln");        // creator application
    footer.replace(36, 4, "Wi2k");        // creator host
    putBigEndian(footer, 40, shape.claimedBytes, 8);
    putBigEndian(footer, 48, shape.claimedBytes, 8);
    putBigEndian(footer, 56, 0xFFFF10FF, 4); // geometry: the largest
    putBigEndian(footer, 60, 3, 4);          // dynamic
    putChecksum(footer, 64);
    return footer;
}

} // namespace

std::string dynamicVhdBytes(const DynamicVhd& shape) {
    const std::size_t tableOffset = 3 * sector;
    // Rounded up to whole sectors, as the table stores block positions in sectors: 129 entries
    // take 516 bytes and so get 1024.
    const std::size_t tableBytes = (shape.tableEntries * 4 + sector - 1) / sector * sector;
    const std::size_t bitmapBytes = (shape.blockBytes / sector / 8 + sector - 1) / sector * sector;

    std::string header(2 * sector, '\0');
    header.replace(0, 8, "cxsparse");
    // All ones: the dynamic header has no further structure to point to.
    putBigEndian(header, 8, ~std::uint64_t{0}, 8);
    putBigEndian(header, 16, tableOffset, 8);
    putBigEndian(header, 24, 0x10000, 4);
    putBigEndian(header, 28, shape.tableEntries, 4);
    putBigEndian(header, 32, shape.blockBytes, 4);
    putChecksum(header, 36);

    // An entry left at 0xFFFFFFFF marks a block that is not allocated.
    std::string table(tableBytes, '\xFF');
    std::string blocks;
    std::size_t next = tableOffset + tableBytes;
    for (const auto& [number, data] : shape.blocks) {
        // With up to 128 entries the table ends at byte 2048, so the first block is at sector 4. A
        // 2 MiB block with its 512-byte bitmap spans 4097 sectors, which puts the second at 4101.
        putBigEndian(table, std::size_t{number} * 4, next / sector, 4);
        std::string block(bitmapBytes + shape.blockBytes, '\0');
        block.replace(0, bitmapBytes, std::string(bitmapBytes, '\xFF')); // every sector present
        // Data shorter than the block leaves zeros after it; longer data would make the block grow
        // past the size the header states.
        block.replace(bitmapBytes, data.size(), data);
        blocks += block;
        next += block.size();
    }
    const std::string footer = vhdFooter(shape);
    return footer + header + table + blocks + footer;
}

std::string affHeadBytes(std::uint32_t pageBytes) {
    // The length is given because the mark ends in a NUL, which a plain literal would lose.
    std::string bytes("AFF10\r\n\0", 8);
    const auto segment = [&](const std::string& name, const std::string& data,
                             std::uint32_t argument) {
        std::string head("AFF\0", 4);
        head.resize(16);
        putBigEndian(head, 4, name.size(), 4);
        putBigEndian(head, 8, data.size(), 4);
        putBigEndian(head, 12, argument, 4);
        std::string tail("ATT\0", 4);
        tail.resize(8);
        // The tail repeats the length of the whole segment, head and tail included: "pagesize"
        // without data gives 16 + 8 + 0 + 8 = 32.
        putBigEndian(tail, 4, 16 + name.size() + data.size() + 8, 4);
        bytes += head + name + data + tail;
    };
    segment("badflag", std::string(512, 'B'), 0);
    segment("afflib_version", "3.7.20", 0);
    // The page size travels in the segment's argument, not in its data.
    segment("pagesize", "", pageBytes);
    segment("sectorsize", "", 512);
    segment("page0", std::string(100, 'x'), 1);
    return bytes;
}

} // namespace kelvane::test
