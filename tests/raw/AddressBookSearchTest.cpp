/*
 * Runs the address book search over fake disks held in memory and checks the text listings it
 * writes. A test places books on the disk, builds a RawSearchContext from job, reader, texts and
 * control, and calls searchAddressBooks, which reads batches of sectors, writes KVAddBook0.txt,
 * KVAddBook1.txt and so on into the save folder, and reports through the SearchResult, the job's
 * count and the view. The last two tests cover AddressBookSightings: batches seen by another
 * search are handed over with take, then close is called, and after that a range is either
 * answered from them or left to be read.
 */
#include "raw/AddressBookSearch.h"

#include "raw/AddressBookSightings.h"
#include "raw/MemorySearchView.h"
#include "raw/SearchTexts.h"
#include "support/AddressBookBytes.h"
#include "support/FakeDevices.h"
#include "support/FuzzSeeds.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace kelvane {
namespace {

using test::Contact;

const std::string disk0 = "\\\\.\\PhysicalDrive0";

// Each pair is a field number and its text. Number 1 is listed as First Name and 26, the last
// line, as Web Page; 27 lies past the lines a listing has.
const Contact alice = {{1, "Alice"},
                       {3, "Liddell"},
                       {5, "alice@example.org"},
                       {7, "Met at the tea party.\r\nLikes riddles."},
                       {18, "Wonderland Ltd"},
                       {27, "never listed"}};
const Contact bob = {{1, "Bob"}, {4, std::string(50, 'D')}, {26, "bob.example"}};

// A disk with address books placed at chosen sectors, searched as the job says.
class AddressBookSearchTest : public testing::Test {
protected:
    AddressBookSearchTest() : disk(devices.addDisk(disk0, test::MemoryDisk(4000))) {
        job.diskNumber = 0;
        chooseMode(job, RecoveryMode::RecoverAddressBook);
        job.range = {0, 4000};
        job.savePath = out.path().string();
    }

    void placeBook(std::uint64_t sector, const std::vector<Contact>& contacts) {
        const std::string book = test::addressBookBytes(contacts);
        disk.put(sector * 512, book);
        test::writeFuzzSeed("address_book_search", "book" + std::to_string(contacts.size()),
                            std::string(512, '\0') + book);
    }
    // The context works on the fixture's own job, texts and control, so a test sets those up
    // before the call and reads job.filesRecovered, the view and result after it.
    void search() {
        RawSearchContext context{job, reader, texts, control};
        result = searchAddressBooks(context);
    }
    std::string listing(int number) {
        return test::readWholeFile(out / ("KVAddBook" + std::to_string(number) + ".txt"));
    }
    std::size_t filesInOut() {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(out.path()),
                          std::filesystem::directory_iterator()));
    }

    test::TempDir out;
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk;
    MissingBiosSectorLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    MemorySearchView view;
    SearchViewTexts texts{view};
    RunControl control;
    SearchResult result;
    RecoveryJob job;
};

TEST_F(AddressBookSearchTest, writesEveryContactOfABookWithAllTwentySixLines) {
    placeBook(300, {alice, bob});
    search();
    EXPECT_EQ(listing(0), test::rawListingOf({alice, bob}));
    EXPECT_EQ(job.filesRecovered, 1);
    EXPECT_EQ(view.snapshot().countText, "1");
    EXPECT_EQ(view.statusHistory(),
              (std::vector<std::string>{"Searching Address Book...", "Searching Records...",
                                        "Searching Address Book..."}));
    EXPECT_EQ(filesInOut(), 1U);
    ASSERT_EQ(result.files.size(), 1U);
    EXPECT_EQ(result.files[0].kind, CarvedKind::ContactListing);
    // The offset is the start of the book's sector, 300 * 512 = 153600, while the length below is
    // that of the written listing, not of the book on disk.
    EXPECT_EQ(result.files[0].byteOffset, 300U * 512);
    EXPECT_EQ(result.files[0].byteLength, test::rawListingOf({alice, bob}).size());
    EXPECT_EQ(result.files[0].outputPath, out / "KVAddBook0.txt");
    EXPECT_FALSE(result.stopped);
}

TEST_F(AddressBookSearchTest, showsEmptyAndFullFieldsAsTheListingValues) {
    placeBook(10, {bob});
    search();
    const std::string text = listing(0);
    // Two spaces follow the colon of an empty field: one belongs to the label and one stands for
    // the NUL that ends the value.
    EXPECT_NE(text.find("First Name : Bob \r\nMiddle Name :  \r\n"), std::string::npos);
    // A value filling its slot has no NUL and so no trailing space.
    EXPECT_NE(text.find("Display Name : " + std::string(50, 'D') + "\r\nEmail :  \r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Web Page : bob.example \r\n" + std::string(73, '-') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("never listed"), std::string::npos);
}

TEST_F(AddressBookSearchTest, followsABookAcrossBuffers) {
    // More records than one 1000-sector buffer holds: the walk goes on in a new buffer.
    std::vector<Contact> contacts;
    // Names and addresses are unique and the notes grow from 0 to 259 characters, so a record
    // skipped, repeated or cut at a buffer edge changes the listing.
    for (int i = 0; i < 260; ++i) {
        contacts.push_back({{1, "Person" + std::to_string(i)},
                            {5, std::to_string(i) + "@x.example"},
                            {7, std::string(static_cast<std::size_t>(i % 900), 'n')}});
    }
    placeBook(5, contacts);
    search();
    EXPECT_EQ(listing(0), test::rawListingOf(contacts));
}

TEST_F(AddressBookSearchTest, findsOneBookPerBatchAndNumbersListingsFromZero) {
    // Sectors 100 and 120 both lie in the first batch, yet only one book is taken from it. The
    // batch starting at 101 then finds bob, who gets listing number 1.
    placeBook(100, {alice});
    placeBook(120, {bob});
    std::vector<std::string> sectorTexts;
    view.onChange = [&](const MemorySearchView::Snapshot& shown) {
        sectorTexts.push_back(shown.sectorText);
    };
    search();
    EXPECT_EQ(listing(0), test::rawListingOf({alice}));
    EXPECT_EQ(listing(1), test::rawListingOf({bob}));
    EXPECT_EQ(job.filesRecovered, 2);
    // After the first book the search goes on one sector after it.
    EXPECT_NE(std::find(sectorTexts.begin(), sectorTexts.end(), "101 / 3999"), sectorTexts.end());
}

TEST_F(AddressBookSearchTest, findsTheSignatureOnlyAtOffsetOneOfASector) {
    const std::string book = test::addressBookBytes({alice});
    disk.put(200 * 512 + 2, book); // one byte late
    search();
    EXPECT_EQ(job.filesRecovered, 0);
    EXPECT_EQ(filesInOut(), 0U);
}

TEST_F(AddressBookSearchTest, searchesNothingInFiftyOneSectorsOrFewer) {
    struct Row {
        std::uint64_t start;
        std::uint64_t limit;
        bool reads;
    };
    // The limit must lie at least 52 sectors past the start before anything is read. In 10..5 it
    // lies below the start, where an unsigned subtraction would wrap to a huge count.
    for (const Row row : {Row{0, 51, false}, Row{0, 52, true}, Row{100, 153, true},
                          Row{0, 0, false}, Row{10, 5, false}}) {
        SCOPED_TRACE(testing::Message() << row.start << ".." << row.limit);
        devices.requests.clear();
        job.range = {row.start, row.limit};
        search();
        EXPECT_EQ(!devices.requests.empty(), row.reads);
    }
}

TEST_F(AddressBookSearchTest, readsUnreadableSectorsAsZeros) {
    // The second record's notes lie in sector 12; it cannot be read, so they come out empty
    // while the fields around them stay.
    placeBook(10, {alice, alice});
    disk.failSector(12 + 1000); // outside the book, to show the rest reads normally
    disk.failSector(11);
    search();
    const std::string text = listing(0);
    // Both records have notes on disk, so an empty Notes line can only come from a sector read as
    // zeros.
    EXPECT_NE(text.find("Notes :  \r\nPhone :  \r\n"), std::string::npos);
    EXPECT_NE(text.find("First Name : Alice \r\n"), std::string::npos);
}

TEST_F(AddressBookSearchTest, aStopLeavesNoHalfListingAndKeepsFinishedOnes) {
    placeBook(100, {alice});
    placeBook(1500, {bob});
    int batches = 0;
    view.onChange = [&](const MemorySearchView::Snapshot& shown) {
        // filesRecovered is 1 once the first listing is finished, so the stop comes before the
        // second book at sector 1500 is listed. The && chain leaves batches at 0 until then, and
        // requestStop is called just once.
        if (shown.statusText == "Searching Address Book..." && job.filesRecovered == 1 &&
            ++batches == 1) {
            control.requestStop();
        }
    };
    search();
    EXPECT_EQ(job.filesRecovered, 1);
    EXPECT_EQ(listing(0), test::rawListingOf({alice}));
    EXPECT_EQ(filesInOut(), 1U);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.files.size(), 1U);
}

// A listing that cannot be written ends the search with its reason; only listings written are
// counted, so the count and the names stay in step.
TEST_F(AddressBookSearchTest, aListingThatCannotBeWrittenEndsTheSearchCountingOnlyWhatWasWritten) {
    placeBook(100, {alice});
    placeBook(1500, {bob});
    placeBook(2500, {alice, bob});
    struct Row {
        const char* name;
        const char* folder;
        const char* blockedName; // a folder made under this name, when set
        const char* reason;
        int written;
    };
    const Row rows[] = {
        {"the output folder is missing", "missing", nullptr, "No such file or directory", 0},
        {"a folder holds the second listing's name", "blocked", "KVAddBook1.txt", "is a folder", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path folder = out / row.folder;
        // A row without a blocked name leaves its folder uncreated, and the search is expected to
        // fail rather than make it. In the other row a folder called KVAddBook1.txt lets the first
        // listing through and stops the second.
        if (row.blockedName != nullptr) {
            std::filesystem::create_directories(folder / row.blockedName);
        }
        RecoveryJob rowJob;
        rowJob.diskNumber = 0;
        chooseMode(rowJob, RecoveryMode::RecoverAddressBook);
        rowJob.range = {0, 4000};
        rowJob.savePath = folder.string();
        MemorySearchView rowView;
        SearchViewTexts rowTexts(rowView);
        RawSearchContext context{rowJob, reader, rowTexts, control};
        const SearchResult rowResult = searchAddressBooks(context);

        ASSERT_TRUE(rowResult.failure.has_value());
        // The number of listings written is also the number of the one that failed: 0 gives
        // KVAddBook0.txt, 1 gives KVAddBook1.txt.
        EXPECT_EQ(rowResult.failure->path,
                  folder / ("KVAddBook" + std::to_string(row.written) + ".txt"));
        EXPECT_NE(rowResult.failure->reason.find(row.reason), std::string::npos)
            << rowResult.failure->reason;
        EXPECT_FALSE(rowResult.stopped);
        EXPECT_EQ(rowResult.files.size(), static_cast<std::size_t>(row.written));
        EXPECT_EQ(rowJob.filesRecovered, row.written);
        EXPECT_EQ(rowView.snapshot().countText, row.written == 0 ? "" : "1");
        // The book at sector 2500 would come next; its listing must not appear, as the search ends
        // at the first failure instead of skipping it.
        EXPECT_FALSE(std::filesystem::exists(folder / "KVAddBook2.txt"));
    }
    EXPECT_EQ(test::readWholeFile(out / "blocked" / "KVAddBook0.txt"), test::rawListingOf({alice}));
}

// A listing names the unreadable sectors its values were taken from, and only those.
TEST_F(AddressBookSearchTest, aListingNamesTheUnreadableSectorsItsWalkTookValuesFrom) {
    placeBook(300, {alice, bob});
    disk.failSector(301); // inside the book
    disk.failSector(340); // read with the book's batch, after its end
    search();
    ASSERT_EQ(result.files.size(), 1U);
    EXPECT_EQ(result.files[0].unreadableSectors, std::vector<std::uint64_t>{301});
}

// What the mail search saw answers for the batches it read; the rest is read as always.
TEST(AddressBookSightings, answersOnlyForSectorsSeenWhole) {
    std::vector<std::byte> sectors(500 * 512);
    const std::string book = test::addressBookBytes({bob});
    for (const std::size_t at : {150U, 350U}) {
        std::memcpy(sectors.data() + at * 512, book.data(), book.size());
    }
    const std::span<const std::byte> all(sectors);
    AddressBookSightings sightings;
    // The batches are handed over out of order, and two overlap in sectors 90 to 99. Together they
    // cover 0 to 199 and 300 to 399, without the unreadable 320. close comes after the last take
    // and before the first question.
    sightings.take(300, all.subspan(300 * 512, 100 * 512), std::vector<std::uint64_t>{320});
    sightings.take(90, all.subspan(90 * 512, 110 * 512), {});
    sightings.take(0, all.subspan(0, 100 * 512), {});
    sightings.close();
    struct Row {
        std::uint64_t first;
        std::uint64_t count;
        // true and false are answers; nullopt means that some sector of the range was not seen, so
        // it has to be read.
        std::optional<bool> holdsBook;
    };
    // The range 140 to 159 holds the book at 150. 190 to 209 runs past 199 and 315 to 324 includes
    // 320, so neither has an answer. 351 to 399 is false because only the sector where a book
    // starts counts, here 350.
    const Row rows[] = {
        {0, 50, false},   {100, 40, false}, {140, 20, true}, {150, 1, true},   {190, 20, {}},
        {300, 10, false}, {315, 10, {}},    {340, 20, true}, {351, 49, false}, {399, 2, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(sightings.holdsBook(row.first, row.count), row.holdsBook);
    }
}

TEST(AddressBookSightings, withWhatTheMailSearchSawTheSearchFindsTheSameBooksReadingOnlyTheRest) {
    constexpr std::uint64_t diskSectors = 40000;
    constexpr std::uint64_t seenLimit = 20000;
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk = devices.addDisk(disk0, test::MemoryDisk(diskSectors));
    for (const auto& [sector, contacts] :
         std::vector<std::pair<std::uint64_t, std::vector<Contact>>>{
             {100, {alice}}, {25000, {bob}}, {30000, {alice, bob}}}) {
        disk.put(sector * 512, test::addressBookBytes(contacts));
    }
    disk.failSector(15000);
    MissingBiosSectorLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    RunControl control;
    // Both runs share disk and reader, but each gets a fresh job, view and folder. Clearing
    // requests first means that devices.requests holds the latest run only, which is why the plain
    // run's requests are copied below.
    const auto searchInto = [&](const std::filesystem::path& folder,
                                AddressBookSightings* sightings) {
        RecoveryJob job;
        job.diskNumber = 0;
        chooseMode(job, RecoveryMode::RecoverAddressBook);
        job.range = {0, diskSectors};
        job.savePath = folder.string();
        MemorySearchView view;
        SearchViewTexts texts(view);
        RawSearchContext context{job, reader, texts, control, nullptr, sightings};
        devices.requests.clear();
        return searchAddressBooks(context);
    };
    test::TempDir plain;
    const SearchResult plainResult = searchInto(plain.path(), nullptr);
    const std::vector<test::DeviceRequest> plainRequests = devices.requests;

    // The mail search read the first half; sector 15000 failed it.
    AddressBookSightings sightings;
    // These bytes come straight from the disk's memory, past the failure set for sector 15000, so
    // that sector has to be named as unreadable in take.
    const std::vector<std::byte>& bytes = disk.data();
    sightings.take(0, std::span(bytes).first(seenLimit * 512), std::vector<std::uint64_t>{15000});
    sightings.close();
    test::TempDir beside;
    const SearchResult besideResult = searchInto(beside.path(), &sightings);

    ASSERT_EQ(besideResult.files.size(), 3U);
    ASSERT_EQ(plainResult.files.size(), 3U);
    for (int number = 0; number < 3; ++number) {
        const std::string name = "KVAddBook" + std::to_string(number) + ".txt";
        EXPECT_EQ(test::readWholeFile(beside / name), test::readWholeFile(plain / name)) << name;
        EXPECT_EQ(besideResult.files[number].byteOffset, plainResult.files[number].byteOffset);
    }
    // Adds up the part of each request that lies inside [from, to). A request for 1000 sectors at
    // 6500, measured against 7000 to 14000, counts 7500 - 7000 = 500. One that ends before from
    // counts 0, as the comparison keeps the unsigned subtraction from wrapping.
    const auto sectorsAsked = [](const std::vector<test::DeviceRequest>& requests,
                                 std::uint64_t from, std::uint64_t to) {
        std::uint64_t asked = 0;
        for (const test::DeviceRequest& request : requests) {
            const std::uint64_t first = std::max(request.firstSector, from);
            const std::uint64_t limit = std::min(request.firstSector + request.sectorCount, to);
            asked += limit > first ? limit - first : 0;
        }
        return asked;
    };
    // In the seen half only the book's batch and the unreadable sector's are read again, with
    // the runs read around them; the unseen half is read as before.
    EXPECT_GT(sectorsAsked(plainRequests, 7000, 14000), 6000U);
    // The plain run read more than 6000 of these 7000 sectors, so the zero here shows that the
    // sightings stood in for the reads.
    EXPECT_EQ(sectorsAsked(devices.requests, 7000, 14000), 0U);
    EXPECT_GT(sectorsAsked(devices.requests, 14990, 15010), 0U);
    EXPECT_GE(sectorsAsked(devices.requests, seenLimit, diskSectors), diskSectors - seenLimit - 1);
}

} // namespace
} // namespace kelvane
