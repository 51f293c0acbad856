#include "raw/AddressBookSearch.h"

#include "raw/MemorySearchView.h"
#include "raw/SearchTexts.h"
#include "support/AddressBookBytes.h"
#include "support/FakeDevices.h"
#include "support/FuzzSeeds.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::Contact;

const std::string disk0 = "\\\\.\\PhysicalDrive0";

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
    EXPECT_EQ(result.files[0].byteOffset, 300U * 512);
    EXPECT_EQ(result.files[0].byteLength, test::rawListingOf({alice, bob}).size());
    EXPECT_EQ(result.files[0].outputPath, out / "KVAddBook0.txt");
    EXPECT_FALSE(result.stopped);
}

TEST_F(AddressBookSearchTest, showsEmptyAndFullFieldsAsTheListingValues) {
    placeBook(10, {bob});
    search();
    const std::string text = listing(0);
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
    EXPECT_NE(text.find("Notes :  \r\nPhone :  \r\n"), std::string::npos);
    EXPECT_NE(text.find("First Name : Alice \r\n"), std::string::npos);
}

TEST_F(AddressBookSearchTest, aStopLeavesNoHalfListingAndKeepsFinishedOnes) {
    placeBook(100, {alice});
    placeBook(1500, {bob});
    int batches = 0;
    view.onChange = [&](const MemorySearchView::Snapshot& shown) {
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
        EXPECT_EQ(rowResult.failure->path,
                  folder / ("KVAddBook" + std::to_string(row.written) + ".txt"));
        EXPECT_NE(rowResult.failure->reason.find(row.reason), std::string::npos)
            << rowResult.failure->reason;
        EXPECT_FALSE(rowResult.stopped);
        EXPECT_EQ(rowResult.files.size(), static_cast<std::size_t>(row.written));
        EXPECT_EQ(rowJob.filesRecovered, row.written);
        EXPECT_EQ(rowView.snapshot().countText, row.written == 0 ? "" : "1");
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

} // namespace
} // namespace kelvane
