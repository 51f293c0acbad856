// The GPT reader: tables made by sfdisk (intact, with a damaged primary, hybrid), and crafted
// headers that must give a note, never a hang, a huge allocation or a read outside the disk.
#include "disk/GptTable.h"

#include "disk/Crc32.h"
#include "disk/GptTexts.h"
#include "disk/PartitionTable.h"
#include "platform/DeviceMap.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

// SetUp gives the image this size, and the backup test relies on it: the last sector, 8191, is
// where the backup header lies.
constexpr std::uint64_t diskSectors = 8192; // 4 MiB

// The parts of a partition the tests compare. The defaulted equality lets a whole vector be
// checked with one EXPECT_EQ, so order and count matter as well as the values.
struct Listed {
    std::string typeName;
    std::string name;
    std::uint64_t firstSector;
    std::uint64_t limitSector;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Listed.
// The bracket and parenthesis show that limitSector is the first sector after the partition.
void PrintTo(const Listed& row, std::ostream* out) {
    *out << row.typeName << " '" << row.name << "' [" << row.firstSector << ", " << row.limitSector
         << ")";
}

std::vector<Listed> listed(const DiskLayout& layout) {
    std::vector<Listed> rows;
    for (const PartitionRecord& partition : layout.partitions) {
        rows.push_back(
            {partition.typeName, partition.name, partition.firstSector, partition.limitSector});
    }
    return rows;
}

// Reads the table through the same device path as a real disk, with the image as disk 0. The last
// argument is the disk's size in whole sectors, 8192 for the sfdisk image.
DiskLayout readImage(const std::filesystem::path& image) {
    DeviceFileTransport transport(DeviceMap::ofImages({image}));
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, transport, bios);
    return readPartitionTable(reader, 0, 0, std::filesystem::file_size(image) / sectorSize);
}

// Changes bytes in place. Opening with both in and out keeps the rest of the file, where out alone
// would empty it; it also means the file must already exist. The stream closes on return, so the
// next read sees the change.
void overwrite(const std::filesystem::path& image, std::uint64_t byteOffset,
               std::string_view bytes) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(byteOffset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes a fresh GPT image for each test, so a test may damage its image without affecting the
// others.
class SfdiskGptTest : public testing::Test {
protected:
    // A skip or a failed ASSERT in here also keeps the test body from running, so the tests can
    // take the image as complete.
    void SetUp() override {
        if (!test::findTool("sfdisk")) {
            GTEST_SKIP() << "sfdisk is not installed (make deps installs it)";
        }
        // resize_file needs an existing file, so an empty one is created first and then grown to 4
        // MiB of zeros.
        std::ofstream(image).close();
        std::filesystem::resize_file(image, diskSectors * sectorSize);
        std::string log;
        const std::filesystem::path script = folder / "table.sfdisk";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the shell reads it.
        std::ofstream(script)
            << "label: gpt\n"
               "start=2048, size=1024, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, "
               "name=\"EFI\"\n"
               "start=3072, size=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "
               "name=\"Mail store\"\n"
               "start=5120, size=1024, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n";
        // The shell is needed for the redirection: sfdisk takes the table description from its
        // standard input.
        ASSERT_TRUE(test::runTool(
            "sh", {"-c", "sfdisk -q '" + image.string() + "' < '" + script.string() + "'"}, log))
            << log;
    }

    // Follows the script above, with each limit being start plus size: the second entry is 3072 +
    // 2048 = 5120. The third has no name in the script, so its name is empty.
    const std::vector<Listed> expected = {
        {"EFI system", "EFI", 2048, 3072},
        {"Basic data", "Mail store", 3072, 5120},
        {"Linux data", "", 5120, 6144},
    };
    // Must be declared before image, whose initializer uses it; members are initialized in
    // declaration order.
    test::TempDir folder;
    std::filesystem::path image = folder / "gpt.img";
};

// The label counts from 1 and carries the type name, not the stored name: index 1 gives "Partition
// - 2 ( Basic data )", without "Mail store".
TEST_F(SfdiskGptTest, listsEveryEntryWithItsTypeNameAndSectors) {
    const DiskLayout layout = readImage(image);
    EXPECT_EQ(listed(layout), expected);
    EXPECT_EQ(layout.partitions[1].label, "Partition - 2 ( Basic data )");
    EXPECT_TRUE(layout.notes.gpt.found);
    EXPECT_FALSE(layout.notes.gpt.usedBackup);
    EXPECT_TRUE(gptNoteTexts(layout.notes).empty());
}

TEST_F(SfdiskGptTest, aDamagedPrimaryIsReplacedByTheBackupWithANote) {
    struct Damage {
        const char* name;
        std::uint64_t byteOffset;
        GptHeaderProblem problem;
    };
    // The primary header is in sector 1 and its entries start at sector 2, byte 1024. Byte 1024 +
    // 56 is the first letter of the name "EFI", so the header stays valid and just the entry
    // checksum fails. The signature is covered by the header CRC too, so NoSignature also shows
    // that it is checked first.
    for (const Damage& damage : {Damage{"header", 512 + 40, GptHeaderProblem::HeaderCrc},
                                 Damage{"entry array", 1024 + 56, GptHeaderProblem::EntriesCrc},
                                 Damage{"signature", 512, GptHeaderProblem::NoSignature}}) {
        SCOPED_TRACE(damage.name);
        // Each row starts from the intact image, so one damage does not add to the one before;
        // from the second row on the copy has to replace an existing file.
        std::filesystem::copy_file(image, folder / "damaged.img",
                                   std::filesystem::copy_options::overwrite_existing);
        overwrite(folder / "damaged.img", damage.byteOffset, "X");
        const DiskLayout layout = readImage(folder / "damaged.img");
        EXPECT_EQ(listed(layout), expected);
        EXPECT_TRUE(layout.notes.gpt.usedBackup);
        EXPECT_EQ(layout.notes.gpt.primaryProblem, damage.problem);
        ASSERT_EQ(gptNoteTexts(layout.notes).size(), 1U);
        EXPECT_NE(gptNoteTexts(layout.notes)[0].find("backup"), std::string::npos);
    }
    // With the backup damaged too nothing is listed, and the note says why for both.
    overwrite(image, 512 + 40, "X");
    // The backup header fills the last sector, 8191, so this hits the same header offset as the
    // damage to the primary above.
    overwrite(image, (diskSectors - 1) * sectorSize + 40, "X");
    const DiskLayout layout = readImage(image);
    EXPECT_TRUE(layout.partitions.empty());
    EXPECT_FALSE(layout.notes.gpt.found);
    EXPECT_EQ(layout.notes.gpt.backupProblem, GptHeaderProblem::HeaderCrc);
    // One note covers both failed copies, rather than one for each.
    ASSERT_EQ(gptNoteTexts(layout.notes).size(), 1U);
    EXPECT_NE(gptNoteTexts(layout.notes)[0].find("cannot be read"), std::string::npos);
}

TEST_F(SfdiskGptTest, aHybridBootRecordListsTheGptPartitionsWithANote) {
    // An NTFS entry in the boot record's second slot over the GPT's second partition.
    const char entry[16] = {0, 0, 0, 0, 0x07, 0, 0, 0, 0x00, 0x0C, 0, 0, 0x00, 0x08, 0, 0};
    // Slot 1 starts at 446 + 16 = 462; the protective entry in slot 0 and the signature stay as
    // sfdisk wrote them. The new entry's little-endian numbers are start 0x0C00 = 3072 and count
    // 0x0800 = 2048, the sectors of "Mail store". The view needs its length given because the
    // entry contains zero bytes.
    overwrite(image, 446 + 16, std::string_view(entry, sizeof entry));
    const DiskLayout layout = readImage(image);
    EXPECT_EQ(listed(layout), expected);
    EXPECT_TRUE(layout.notes.hybridMbr);
    EXPECT_NE(gptNoteTexts(layout.notes).at(0).find("hybrid"), std::string::npos);
}

// A protective boot record and a GPT header built here, its CRCs right unless a row spoils them.
struct Crafted {
    const char* name;
    // The defaults describe an intact table, so a row states what it changes.
    std::uint32_t entryCount = 128;
    std::uint32_t entrySize = 128;
    // Changes just the sector number stored in the header; craftedDisk still puts the entries at
    // sector 2.
    std::uint64_t entryArraySector = 2;
    bool spoilHeaderCrc = false;
    bool spoilEntriesCrc = false;
    GptHeaderProblem expected = GptHeaderProblem::None;
};

// Writes the lowest byte first, as GPT stores its numbers, whatever the byte order of the host: 40
// becomes 0x28 followed by seven zero bytes.
void put64(test::MemoryDisk& disk, std::uint64_t offset, std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    disk.put(offset, bytes);
}

void put32(test::MemoryDisk& disk, std::uint64_t offset, std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    disk.put(offset, bytes);
}

// The order of the steps matters: the entries are written before their CRC is taken, that CRC goes
// into the header, and the header's own CRC comes last because it covers all the fields before it.
test::MemoryDisk craftedDisk(const Crafted& row, std::uint64_t sectors) {
    test::MemoryDisk disk(sectors);
    disk.put(446 + 4, std::string(1, '\xEE'));
    put32(disk, 446 + 8, 1);
    put32(disk, 446 + 12, static_cast<std::uint32_t>(sectors - 1));
    disk.put(510, "\x55\xAA");
    // One used entry in slot 0 when the array is where it belongs.
    const std::uint64_t array = 2 * sectorSize;
    // The type GUID EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as stored on disk, with its first three
    // groups byte-reversed. It is listed as "Basic data".
    disk.put(array,
             std::string("\xA2\xA0\xD0\xEB\xE5\xB9\x33\x44\x87\xC0\x68\xB6\xB7\x26\x99\xC7", 16));
    // The entry stores its last sector inclusively: 40 to 59 is read back with a limit of 60.
    put64(disk, array + 32, 40);
    put64(disk, array + 40, 59);
    // The CRC covers 128 entries of 128 bytes, 16384 bytes or 32 sectors, even when the row claims
    // another count or size. Such rows expect the problem with that count or size, not EntriesCrc.
    const std::size_t arrayBytes = std::size_t{128} * 128;
    const std::uint32_t entriesCrc =
        crc32(std::span(disk.data()).subspan(array, arrayBytes)) ^ (row.spoilEntriesCrc ? 1U : 0U);
    const std::uint64_t header = sectorSize;
    disk.put(header, "EFI PART");
    put32(disk, header + 8, 0x00010000);
    put32(disk, header + 12, 92);
    put64(disk, header + 24, 1);
    put64(disk, header + 32, sectors - 1);
    put64(disk, header + 72, row.entryArraySector);
    put32(disk, header + 80, row.entryCount);
    put32(disk, header + 84, row.entrySize);
    put32(disk, header + 88, entriesCrc);
    // Taken while the CRC field at offset 16 is still zero, as the format requires; writing that
    // field earlier would change the sum.
    const std::uint32_t headerCrc = crc32(std::span(disk.data()).subspan(header, 92));
    // Flipping the lowest bit is certain to give a mismatch.
    put32(disk, header + 16, headerCrc ^ (row.spoilHeaderCrc ? 1U : 0U));
    return disk;
}

TEST(GptTable, craftedHeadersAreRefusedWithTheirReasonAndNoReadOutsideTheDisk) {
    constexpr std::uint64_t sectors = 64;
    // The last two rows test the range check on a 64-sector disk. An array at 56 needs 32 sectors
    // and would end at 88. One at 2^64 - 4 would end at 28 after wrapping, which a plain sum would
    // take for inside the disk.
    const std::vector<Crafted> rows = {
        {"an intact table"},
        {"millions of entries", 5'000'000, 128, 2, false, false,
         GptHeaderProblem::EntryArrayTooLarge},
        {"entries of 0 bytes", 128, 0, 2, false, false, GptHeaderProblem::BadEntrySize},
        {"entries of 4 GiB", 1, 0xFFFFFFFFU, 2, false, false, GptHeaderProblem::BadEntrySize},
        {"entries of 200 bytes", 128, 200, 2, false, false, GptHeaderProblem::BadEntrySize},
        {"a header CRC that does not match", 128, 128, 2, true, false, GptHeaderProblem::HeaderCrc},
        {"an entry CRC that does not match", 128, 128, 2, false, true,
         GptHeaderProblem::EntriesCrc},
        {"entries past the disk", 128, 128, sectors - 8, false, false,
         GptHeaderProblem::EntriesOutsideDisk},
        {"entries at a sector number that wraps", 128, 128, ~std::uint64_t{0} - 3, false, false,
         GptHeaderProblem::EntriesOutsideDisk},
    };
    for (const Crafted& row : rows) {
        SCOPED_TRACE(row.name);
        test::MemoryDisk disk = craftedDisk(row, sectors);
        std::size_t reads = 0;
        std::uint64_t highest = 0;
        // Records each request before the range check, so a read outside the disk shows up in
        // highest as a failed expectation and does not touch memory past the disk's data.
        const ReadOneSector readSector = [&](std::uint64_t sector,
                                             std::span<std::byte, sectorSize> buffer) {
            ++reads;
            highest = std::max(highest, sector);
            if (sector < sectors) {
                std::memcpy(buffer.data(), disk.data().data() + sector * sectorSize, sectorSize);
            }
        };
        const DiskLayout layout = readPartitionTable(readSector, 0, sectors);
        EXPECT_EQ(layout.notes.gpt.primaryProblem, row.expected);
        EXPECT_LT(highest, sectors);
        // Allows the boot record, a header and a largest permitted entry array for both copies,
        // and one read more. Five million entries would need 1250000 sectors, so following the
        // claimed count would break the bound.
        EXPECT_LE(reads, 1 + 2 * (1 + maxGptEntryArraySectors) + 1);
        if (row.expected == GptHeaderProblem::None) {
            ASSERT_EQ(layout.partitions.size(), 1U);
            EXPECT_EQ(layout.partitions[0].typeName, "Basic data");
            EXPECT_EQ(layout.partitions[0].limitSector, 60U);
        } else {
            // The crafted disk has no backup: nothing is listed, and the note says so.
            EXPECT_TRUE(layout.partitions.empty());
            EXPECT_FALSE(gptNoteTexts(layout.notes).empty());
        }
    }
}

TEST(GptTable, namesAndChecksumsDecodeAsStored) {
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32(std::as_bytes(std::span(std::string_view("123456789")))), 0xCBF43926U);
    // "a", a lone high surrogate, then U+1F4E8 as a surrogate pair, then NUL and junk.
    const std::vector<std::uint8_t> utf16 = {0x61, 0,    0x00, 0xD8, 0x3D, 0xD8,
                                             0xE8, 0xDC, 0,    0,    0x62, 0};
    // The lone surrogate becomes U+FFFD, EF BF BD, without swallowing the unit after it, so D83D
    // DCE8 still pairs up as U+1F4E8, F0 9F 93 A8. Decoding stops at the NUL, so the "b" behind it
    // does not appear.
    EXPECT_EQ(gptNameText(std::as_bytes(std::span(utf16))), "a\xEF\xBF\xBD\xF0\x9F\x93\xA8");
}

} // namespace
} // namespace kelvane
