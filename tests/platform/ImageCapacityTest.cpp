// What an image's headers say it can hold and how its library decodes it, from bytes built in
// the test: a dynamic VHD is bounded by its block table whatever size it claims, and an image
// that claims more than it holds is opened as what it holds, with the limit given back; a split
// image whose pieces stop early is read up to there.
#include "platform/ImageCapacity.h"

#include "platform/DeviceMap.h"
#include "platform/SplitImagePieces.h"
#include "support/ContainerImages.h"
#include "support/FuzzSeeds.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

// The type is 64 bits wide so that products such as 4096 * MiB do not overflow.
constexpr std::uint64_t MiB = 1 << 20;
// The largest multiple of 512 below 2^63, so it still fits a signed 64-bit size.
constexpr std::uint64_t claimsAlmostTwoTo63 = (std::uint64_t{1} << 63) - 512;

// Serves a string as if it were an image file. The reader keeps a reference to the string and no
// copy, so the string has to live as long as the reader is used.
ReadImageBytes memoryReader(const std::string& file) {
    return [&file](std::uint64_t byteOffset, std::span<std::byte> destination) -> std::size_t {
        // This also keeps the subtraction below from wrapping round when the offset lies past the
        // end.
        if (byteOffset >= file.size()) {
            return 0;
        }
        // Near the end the count is smaller than asked for, and the caller learns it from the
        // return value.
        const std::size_t count =
            std::min<std::size_t>(destination.size(), file.size() - byteOffset);
        std::memcpy(destination.data(), file.data() + byteOffset, count);
        return count;
    };
}

// Writes the lowest byte first into bytes that must already be there: 512 with a width of 4
// becomes 00 02 00 00. Anything above the width is dropped.
void putLittleEndian(std::string& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

// A VHDX's region table and metadata, no more: a block table of `batEntries` entries, blocks
// of 1 MiB and 512-byte sectors (a sector bitmap entry after every 4096 block entries).
std::string vhdxBytes(std::uint64_t batEntries, const char* regionMark = "regi") {
    const std::size_t regions = 192 * 1024;
    const std::size_t metadata = 256 * 1024;
    // Zero-filled, so each field not set below reads as 0. The 64 KiB metadata region starts at
    // 256 KiB and ends exactly with the file.
    std::string file(320 * 1024, '\0');
    file.replace(0, 8, "vhdxfile");
    file.replace(regions, 4, regionMark);
    // The number of entries in the region table, matching the two calls of region() below.
    putLittleEndian(file, regions + 8, 2, 4);
    const auto region = [&](int index, const char* guid, std::uint64_t offset,
                            std::uint64_t length) {
        // Entries are 32 bytes long and follow a 16-byte header, so the second starts 48 bytes
        // into the table. Each holds the identifier, then the offset and the length of its region.
        const std::size_t entry = regions + 16 + static_cast<std::size_t>(index) * 32;
        // The count of 16 is needed because an identifier may contain a zero byte, where a plain C
        // string would end.
        file.replace(entry, 16, guid, 16);
        putLittleEndian(file, entry + 16, offset, 8);
        putLittleEndian(file, entry + 24, length, 4);
    };
    // The block table is placed at 1 MiB, past the end of this 320 KiB file, so its entries cannot
    // be read. Only its stated length counts, at 8 bytes an entry.
    region(0, "\x66\x77\xC2\x2D\x23\xF6\x00\x42\x9D\x64\x11\x5E\x9B\xFD\x4A\x08", 1 << 20,
           batEntries * 8);
    region(1, "\x06\xA2\x7C\x8B\x90\x47\x9A\x4B\xB8\xFE\x57\x5F\x05\x0F\x88\x6E", metadata,
           64 * 1024);
    file.replace(metadata, 8, "metadata");
    // The number of metadata items, again two.
    putLittleEndian(file, metadata + 10, 2, 2);
    const auto item = [&](int index, const char* guid, std::uint32_t value) {
        const std::size_t entry = metadata + 32 + static_cast<std::size_t>(index) * 32;
        // The values lie 8192 bytes into the metadata region and 8 bytes apart, so the second is
        // at 8200. Each item states a length of 8, but only the low 4 bytes are written and the
        // rest stay zero.
        const std::size_t at = 8192 + static_cast<std::size_t>(index) * 8;
        file.replace(entry, 16, guid, 16);
        putLittleEndian(file, entry + 16, at, 4);
        putLittleEndian(file, entry + 20, 8, 4);
        putLittleEndian(file, metadata + at, value, 4);
    };
    // The first item sets the block size of 1 MiB, the second the sector size of 512 bytes.
    item(0, "\x37\x67\xA1\xCA\x36\xFA\x43\x4D\xB3\xB6\x33\xF0\xAA\x44\xE7\x6B", 1 << 20);
    item(1, "\x1D\xBF\x41\x81\x6F\xA9\x09\x47\xBA\x47\xF2\x33\xA8\xFA\xAB\x5F", 512);
    return file;
}

TEST(ImageCapacity, boundsAnImageByItsFormatAndItsBlockTable) {
    // Three sectors of data followed by a footer, which is borrowed from the first 512 bytes of a
    // dynamic image and then changed to the fixed type.
    std::string fixedVhd = std::string(3 * 512, 'd') + test::dynamicVhdBytes({}).substr(0, 512);
    fixedVhd[3 * 512 + 63] = 2; // the footer's disk type: fixed
    std::string headerElsewhere = test::dynamicVhdBytes({claimsAlmostTwoTo63, 2, 2 * MiB, {}});
    // Spoils the mark of the header that follows the first 512 bytes, so the block table can no
    // longer be found through it.
    headerElsewhere.replace(512, 8, "notparse");
    struct Row {
        const char* name;
        ImageFormat format;
        std::string file;
        std::optional<std::uint64_t> held;
    };
    // The bound is the number of table entries times the block size, whatever the image claims: 2
    // entries of 2 MiB give 4 MiB, while 2^20 of them would map 2 TiB and are cut to the format's
    // limit. Of the 4097 VHDX entries one is a bitmap, which leaves 4096 blocks of 1 MiB. Where
    // the table cannot be found, the format's limit stands alone.
    const std::vector<Row> rows = {
        {"a dynamic VHD claiming 2^63 bytes with a table of two 2 MiB blocks", ImageFormat::Vhd,
         test::dynamicVhdBytes({claimsAlmostTwoTo63, 2, 2 * MiB, {}}), 4 * MiB},
        {"a dynamic VHD whose table maps more than the format allows", ImageFormat::Vhd,
         test::dynamicVhdBytes({claimsAlmostTwoTo63, 1 << 20, 2 * MiB, {}}), vhdLargestMediaBytes},
        {"a dynamic VHD without its header: the format's limit", ImageFormat::Vhd, headerElsewhere,
         vhdLargestMediaBytes},
        {"a fixed VHD: the sectors before its footer", ImageFormat::Vhd, fixedVhd, 3 * 512},
        {"a VHDX whose table maps 8 blocks of 1 MiB", ImageFormat::Vhdx, vhdxBytes(8), 8 * MiB},
        {"a VHDX with 4097 entries: one of them a sector bitmap", ImageFormat::Vhdx,
         vhdxBytes(4097), 4096 * MiB},
        {"a VHDX without its region table: the format's limit", ImageFormat::Vhdx,
         vhdxBytes(8, "nope"), vhdxLargestMediaBytes},
        {"an E01 has no bound here", ImageFormat::Ewf, std::string(4096, 'e'), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(imageHeldBytes(row.format, row.file.size(), memoryReader(row.file)), row.held);
        // Keeps the fuzzing seeds small; the 320 KiB VHDX files still fit.
        if (row.file.size() <= 512 * 1024) {
            test::writeFuzzSeed("image_capacity", row.name, row.file);
        }
    }
}

// A result of 0 means that no usable page size was found. That covers 1000 bytes, which is not a
// multiple of 512, and 2 GiB, as well as a head that has no segment or is cut off inside one.
TEST(ImageCapacity, anAffDecodesPagesOfTheSizeItsHeadNames) {
    struct Row {
        const char* name;
        std::string head;
        std::uint64_t windowBytes;
    };
    std::string twoSizes = test::affHeadBytes(16 * MiB);
    // Dropping the 8-byte file mark lets the second segment follow the first as part of one file.
    twoSizes += test::affHeadBytes(MiB).substr(8); // a second page size: the smaller is taken
    const std::vector<Row> rows = {
        {"16 MiB pages", test::affHeadBytes(16 * MiB), 16 * MiB},
        {"two page sizes", twoSizes, MiB},
        {"a page that is not whole sectors", test::affHeadBytes(1000), 0},
        {"a page larger than any afflib writes", test::affHeadBytes(0x80000000), 0},
        {"no segments", std::string("AFF10\r\n\0", 8), 0},
        {"a segment that claims more bytes than there are",
         test::affHeadBytes(16 * MiB).substr(0, 40), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(imageWindowBytes(ImageFormat::Aff, memoryReader(row.head)), row.windowBytes);
        test::writeFuzzSeed("image_capacity", row.name, row.head);
    }
    // The given format decides, not the bytes: the same kind of head yields nothing when it is
    // called a VHD.
    EXPECT_EQ(imageWindowBytes(ImageFormat::Vhd, memoryReader(test::affHeadBytes(MiB))), 0U);
}

// Through the image library: the lying VHD opens, reads its block, ends at its table's extent
// and says what it claimed.
TEST(ImageCapacity, anImageClaimingMoreThanItHoldsIsReadAsWhatItHolds) {
    test::TempDir folder;
    // A full sector of 512 bytes whose last byte can be recognised in the read below.
    const std::string boot = std::string(510, 'b') + "\x55\xAA";
    // Only block 0 gets data; block 1 is in the table but has none.
    test::writeWholeFile(folder / "lying.vhd",
                         test::dynamicVhdBytes({claimsAlmostTwoTo63, 2, 2 * MiB, {{0, boot}}}));
    std::string failure;
    std::optional<ImageLimit> limit;
    const std::unique_ptr<OpenDevice> device =
        openDeviceFile(folder / "lying.vhd", &failure, &limit);
    ASSERT_NE(device, nullptr) << failure;
    EXPECT_EQ(device->byteSize(), 4 * MiB);
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->kind, ImageLimit::Kind::ClaimsMoreThanItHolds);
    EXPECT_EQ(limit->claimedBytes, claimsAlmostTwoTo63);
    EXPECT_EQ(limit->readBytes, 4 * MiB);
    std::vector<std::byte> sector(512);
    ASSERT_TRUE(device->readAt(0, sector));
    EXPECT_EQ(sector[511], std::byte{0xAA});
    EXPECT_TRUE(device->readAt(4 * MiB - 512, sector)); // an empty block reads as zeros
    EXPECT_FALSE(device->readAt(4 * MiB, sector));
    // This offset lies well inside the claimed size but past the 4 MiB held, so the claim must not
    // let it through.
    EXPECT_FALSE(device->readAt(std::uint64_t{1} << 62, sector));

    // An honest one has no limit.
    test::writeWholeFile(folder / "honest.vhd",
                         test::dynamicVhdBytes({4 * MiB, 2, 2 * MiB, {{0, boot}}}));
    // Cleared so that the limit of the first image cannot be taken for one of the second.
    limit.reset();
    const std::unique_ptr<OpenDevice> honest =
        openDeviceFile(folder / "honest.vhd", &failure, &limit);
    ASSERT_NE(honest, nullptr) << failure;
    EXPECT_EQ(honest->byteSize(), 4 * MiB);
    EXPECT_EQ(limit, std::nullopt);
}

TEST(SplitImagePieces, areReadUpToTheFirstPieceThatIsMissingOrShort) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::size_t>> files; // name, bytes; the first first
        std::uint64_t readBytes;
        std::optional<ImageLimit> limit;
    };
    // The first argument names the first piece that is absent, the second the next one found after
    // the gap.
    const auto missing = [](const char* piece, const char* later, std::uint64_t read) {
        ImageLimit limit;
        limit.kind = ImageLimit::Kind::PieceMissing;
        limit.readBytes = read;
        limit.piece = piece;
        limit.laterPiece = later;
        return limit;
    };
    // Both sizes are kept, since a piece is short only in comparison with the first.
    const auto shortPiece = [](const char* piece, std::uint64_t bytes, std::uint64_t first,
                               std::uint64_t read) {
        ImageLimit limit;
        limit.kind = ImageLimit::Kind::PieceShort;
        limit.readBytes = read;
        limit.piece = piece;
        limit.pieceBytes = bytes;
        limit.firstPieceBytes = first;
        return limit;
    };
    // A short piece is still read to its end, so 2048 + 1024 gives 3072, and reading stops only
    // after it. A shorter last piece is normal and sets no limit: 2048 + 2048 + 512 gives 4608.
    // The number must have as many digits as in the first name, so "disk.0003" beside "disk.001"
    // is not even reported as a later piece.
    const std::vector<Row> rows = {
        {"whole pieces, the last shorter",
         {{"disk.001", 2048}, {"disk.002", 2048}, {"disk.003", 512}},
         4608,
         std::nullopt},
        {"the second missing while the third is there",
         {{"disk.001", 2048}, {"disk.003", 2048}},
         2048,
         missing("disk.002", "disk.003", 2048)},
        {"the third and fourth missing while the fifth is there",
         {{"disk_001", 1024}, {"disk_002", 1024}, {"disk_005", 1024}, {"disk_0006", 1024}},
         2048,
         missing("disk_003", "disk_005", 2048)},
        {"a short piece before the last",
         {{"disk.001", 2048}, {"disk.002", 1024}, {"disk.003", 2048}},
         3072,
         shortPiece("disk.002", 1024, 2048, 3072)},
        {"a piece named unlike the others is no piece",
         {{"disk.001", 512}, {"disk.0003", 512}},
         512,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        for (const auto& [name, bytes] : row.files) {
            test::writeWholeFile(folder / name, std::string(bytes, 's'));
        }
        const SplitImagePieces pieces = splitImagePieces(folder / row.files.front().first);
        EXPECT_EQ(pieces.readBytes, row.readBytes);
        EXPECT_EQ(pieces.limit, row.limit);
    }
}

// The image layer joins the pieces whatever their sizes; the device ends where they stop.
TEST(SplitImagePieces, aSplitImageWithAShortPieceIsOpenedUpToItsEnd) {
    test::TempDir folder;
    test::writeWholeFile(folder / "disk.001", std::string(4096, '1'));
    test::writeWholeFile(folder / "disk.002", std::string(1024, '2'));
    test::writeWholeFile(folder / "disk.003", std::string(4096, '3'));
    std::string failure;
    std::optional<ImageLimit> limit;
    const std::unique_ptr<OpenDevice> device =
        openDeviceFile(folder / "disk.001", &failure, &limit);
    ASSERT_NE(device, nullptr) << failure;
    // The first two pieces, 4096 + 1024 bytes.
    EXPECT_EQ(device->byteSize(), 5120U);
    ASSERT_TRUE(limit.has_value());
    EXPECT_EQ(limit->piece, "disk.002");
    std::vector<std::byte> bytes(512);
    // The last sector before the end: 512 bytes into the second piece.
    ASSERT_TRUE(device->readAt(4608, bytes));
    EXPECT_EQ(bytes[0], std::byte{'2'});
    // The third piece exists, but joining it here would put its bytes at the wrong place on the
    // disk.
    EXPECT_FALSE(device->readAt(5120, bytes));
}

} // namespace
} // namespace kelvane
