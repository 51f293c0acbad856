// The carver's index of a block: header patterns and index signatures wherever they lie in
// the block, also across the borders of the runs it is read in, with the IncrediMail check
// reading the sector after the header's; a disk that ends inside the block reads as zeros
// from there, and nothing past its end is asked for.
#include "raw/DiskScanIndex.h"

#include "job/MailIndexLayout.h"
#include "raw/MailChecks.h"
#include "support/FakeDevices.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

const std::string disk0 = "\\\\.\\PhysicalDrive0";
constexpr std::uint64_t S = 512;
// What knownSignature says of a range whose blocks are known: the first signature, or none.
using Known = std::optional<std::optional<std::uint64_t>>;

// The carver's index over disk 0 of `devices`, read through the engine's sector reader.
struct IndexOfDisk0 {
    explicit IndexOfDisk0(DeviceTransport& devices)
        : reader(PlatformKind::NT, devices, bios), sectors(reader, disk0), index(sectors) {}
    MissingBiosSectorLibrary bios;
    SectorReader reader;
    ZeroFillReader sectors;
    DiskScanIndex index;
};

struct Placed {
    const char* name;
    std::uint64_t byteOffset;  // of the header pattern, in block 1
    bool withIncrediMailAfter; // "X-Mailer: IncrediMail" starts in the next sector
};

TEST(DiskScanIndex, findsHeadersAndSignaturesAcrossEveryBorderOfItsReads) {
    constexpr std::uint64_t block = DiskScanIndex::blockSectors * S;
    const std::string header = std::string(mail::headerPatternDate) + "x";
    const Placed rows[] = {
        {"at the block's start", block, false},
        {"across the border of its first runs", block + 16 * S - 10, true},
        {"late in a sector of a later run", block + 300 * S + 500, true},
        {"the last sector, running into the next block", 2 * block - 12, true},
    };
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(3 * 1024));
    for (const Placed& row : rows) {
        // The check reads the text of the header's sector and the next up to the first NUL.
        const std::uint64_t inSector = row.byteOffset % S;
        std::string text = std::string(inSector, 'a') + header;
        if (row.withIncrediMailAfter) {
            text += std::string(S + 20 - text.size(), 'b') + std::string(mail::incrediMailXMailer);
        }
        disk.put(row.byteOffset - inSector, text);
    }
    for (const std::uint64_t sector : {1024U + 32U, 1024U + 1020U}) {
        disk.put(sector * S, mail::indexSignature);
    }
    IndexOfDisk0 disk0Index(devices);
    DiskScanIndex& index = disk0Index.index;

    const std::vector<DiskScanIndex::Header> found = index.headersInBlock(1);
    ASSERT_EQ(found.size(), std::size(rows));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(found[i].offset, rows[i].byteOffset);
        EXPECT_EQ(found[i].namesIncrediMail, rows[i].withIncrediMailAfter);
    }
    EXPECT_EQ(index.knownSignature(1024, 2048), Known(1024 + 32));
    EXPECT_EQ(index.knownSignature(1024 + 33, 2048), Known(1024 + 1020));
    EXPECT_EQ(index.blocksRead(), 1U);
}

// A block whose sector starts are known answers a pass at offset 0 and the batch scan; a pass
// at another offset still gets every header of the block.
TEST(DiskScanIndex, learnsABlocksSectorStartsFirstAndEveryOffsetWhenAsked) {
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(3 * 1024));
    const std::string header = std::string(mail::headerPatternDate) + "x";
    disk.put(1024 * S + 5 * S, header);
    disk.put(1024 * S + 7 * S + 100, header);
    disk.put((1024 + 9) * S, mail::indexSignature);
    IndexOfDisk0 disk0Index(devices);
    DiskScanIndex& index = disk0Index.index;

    EXPECT_EQ(index.knownSignature(1024, 2048), std::nullopt);
    EXPECT_EQ(index.nextBlockToVisit(0), 0U);
    const std::vector<DiskScanIndex::Header> starts = index.sectorStartHeadersInBlock(1);
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0].offset, 1024 * S + 5 * S);
    EXPECT_EQ(index.knownSignature(1024, 2048), Known(1024 + 9));
    EXPECT_EQ(index.nextBlockToVisit(1), 1U); // it holds a header
    EXPECT_FALSE(index.isKnownBlock(1));      // not at every offset
    EXPECT_EQ(index.headersInBlock(1).size(), 2U);
    EXPECT_EQ(index.sectorStartHeadersInBlock(1).size(), 1U);
    EXPECT_EQ(index.blocksRead(), 2U);
}

TEST(DiskScanIndex, readsADiskThatEndsInsideTheBlockAsZerosWithoutAskingPastItsEnd) {
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(100));
    disk.put(99 * S + 400, std::string(mail::headerPatternMessageId) + "<a@b>");
    IndexOfDisk0 disk0Index(devices);
    DiskScanIndex& index = disk0Index.index;

    const std::vector<DiskScanIndex::Header> found = index.headersInBlock(0);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].offset, 99 * S + 400);
    EXPECT_EQ(index.knownSignature(0, 1024), Known(std::optional<std::uint64_t>()));
    for (const test::DeviceRequest& request : devices.requests) {
        EXPECT_LE(request.firstSector + request.sectorCount, 100U) << request.firstSector;
    }
}

} // namespace
} // namespace kelvane
