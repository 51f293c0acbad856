// Opening a disk: each way it can fail comes back as its state with words for the front end,
// and an open disk reads its media, the sectors past its end as zeros named unreadable.
#include "disk/DiskReaderChain.h"

#include "disk/DiskOpenTexts.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// When libtsk gives up opening a damaged EWF image, its error path does not free the image
// library's handle: a few hundred bytes per failed open, kept for the life of the process. The
// leak checker of the sanitizer build is told so; any other leak still fails the test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libewf_handle_initialize\n"
           "leak:libewf_glob\n"
           "leak:libcdata_array_initialize\n"
           "leak:libcdata_range_list_initialize\n";
}

namespace kelvane {
namespace {

TEST(DiskReaderChain, eachDiskThatCannotBeReadSaysWhy) {
    test::TempDir folder;
    test::writeWholeFile(folder / "raw.img", std::string(4 * 512, 'r'));
    // The mark of an EWF segment followed by nothing the library can read.
    test::writeWholeFile(folder / "broken.E01",
                         std::string("EVF\x09\x0d\x0a\xff\x00", 8) + std::string(600, '\x01'));
    const DeviceMap map = DeviceMap::ofImages({folder / "raw.img", folder / "broken.E01"});
    MissingBiosSectorLibrary missing;
    test::FakeBiosLibrary noExport;
    noExport.result = BiosSectorLibrary::LoadResult::ExportMissing;
    struct Row {
        const char* name;
        int disk;
        PlatformKind kind;
        BiosSectorLibrary& library;
        DiskOpenState state;
        std::string text; // what the front end is given to say
    };
    const Row rows[] = {
        {"a raw image", 0, PlatformKind::NT, missing, DiskOpenState::Open, ""},
        {"a disk the map does not have", 2, PlatformKind::NT, missing, DiskOpenState::NotPresent,
         "disk 2 is not present"},
        {"an image its format's library cannot read", 1, PlatformKind::NT, missing,
         DiskOpenState::Unreadable,
         "cannot read " + (folder / "broken.E01").string() + ": the E01 image cannot be read: "},
        {"9x without the sector library", 0, PlatformKind::Win9x, missing,
         DiskOpenState::SectorLibraryMissing, "sect32.dll not found"},
        {"9x without its export", 0, PlatformKind::Win9x, noExport,
         DiskOpenState::SectorExportMissing, "Readsect32 function not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const OpenedDisk opened = openDisk(map, row.disk, row.kind, row.library);
        EXPECT_EQ(opened.state, row.state);
        EXPECT_EQ(opened.chain != nullptr, row.state == DiskOpenState::Open);
        EXPECT_EQ(diskOpenProblemText(opened).substr(0, row.text.size()), row.text);
    }
}

TEST(DiskReaderChain, anOpenDiskReadsPastItsEndAsNamedZeros) {
    test::TempDir folder;
    test::writeWholeFile(folder / "raw.img", std::string(3 * 512, 'r'));
    MissingBiosSectorLibrary bios;
    const OpenedDisk opened =
        openDisk(DeviceMap::ofImages({folder / "raw.img"}), 0, PlatformKind::NT, bios);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_EQ(opened.sectorCount, 3U);
    EXPECT_EQ(opened.format, ImageFormat::Raw);
    std::vector<std::byte> buffer(5 * 512, std::byte{0xEE});
    std::vector<std::uint64_t> unreadable;
    EXPECT_FALSE(opened.chain->zeroFilled().read(1, 5, buffer.data(), &unreadable));
    EXPECT_EQ(buffer[0], std::byte{'r'});
    EXPECT_EQ(buffer[2 * 512], std::byte{0});
    EXPECT_EQ(unreadable, (std::vector<std::uint64_t>{3, 4, 5}));
}

} // namespace
} // namespace kelvane
