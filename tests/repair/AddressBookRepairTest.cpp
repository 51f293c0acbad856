/*
 * Builds address book files in memory, runs the repair on them and compares the outcome, the text
 * listing it writes and the contact rows it collects. The first two tests go through the fixture's
 * repair helper, which writes the book to a temporary folder, repairs it and reads the listing
 * back. The other two call repairAddressBook themselves, one to feed it a disk with a failing
 * sector, one to give it paths it cannot use. The newest record is at row 0, so the rows run
 * opposite to the listing.
 */
#include "repair/AddressBookRepair.h"

#include "repair/AddressRecord.h"
#include "repair/MemoryRepairView.h"
#include "repair/RepairTexts.h"
#include "repair/ResultTexts.h"
#include "support/AddressBookBytes.h"
#include "support/FakeDevices.h"
#include "support/FuzzSeeds.h"
#include "support/MailboxBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::addressBookFile;
using test::addressRecordBytes;

// The listing has one of these after each whole record and one more where the walk reaches the
// file's end, so two whole records give three. A record cut short by the end of the file has just
// the one.
const std::string separator =
    "\r\n----------------------------------------------------------------\r\n";

// What one repair leaves behind. The listing is read back from the path the result names, so it is
// filled in after the repair has returned.
struct Repaired {
    AddressBookResult result;
    std::string listing;
    ContactResults results;
    MemoryRepairView view;

    std::string cell(std::size_t row, std::size_t column) const {
        return contactCellText(results.atRow(row), column);
    }
};

class AddressBookRepairTest : public testing::Test {
protected:
    std::unique_ptr<Repaired> repair(std::string_view name, const std::string& book) {
        // The book is also kept as a fuzz seed under the case's name, so a new case adds to the
        // seeds by itself.
        test::writeFuzzSeed("address_book", name, book);
        test::writeWholeFile(temp / "Contacts.imb", book);
        auto repaired = std::make_unique<Repaired>();
        repaired->result = repairAddressBook(temp / "Contacts.imb", temp / "out", repaired->results,
                                             repaired->view);
        repaired->listing = test::readWholeFile(repaired->result.listingPath);
        return repaired;
    }

    // The repair does not make its output folder: a missing one ends in ListingNotCreated, as the
    // last test shows.
    void SetUp() override { std::filesystem::create_directories(temp / "out"); }

    test::TempDir temp;
};

TEST_F(AddressBookRepairTest, listsWholeRecordsExactly) {
    // Field 26 is filled but has no line in the expected listing; its value is looked for in
    // column 24 instead. The listing has no line for field 27 either.
    const std::string alice = addressRecordBytes({{1, "Alice"},
                                                  {3, "Smith"},
                                                  {5, "alice@example.org"},
                                                  {6, "Dr"},
                                                  {7, "Met at the fair"},
                                                  {22, "0150"},
                                                  {23, "Norway"},
                                                  {26, "http://alice.example"},
                                                  {27, "never shown"}});
    // Bob's middle name is blank but not empty, and his display name fills its 50-byte slot to the
    // last byte, which leaves no NUL to turn into a space.
    const std::string bob = addressRecordBytes({{1, "Bob"}, {2, "   "}, {4, std::string(50, 'D')}});
    auto repaired = repair("two-records", addressBookFile({alice, bob}));

    EXPECT_EQ(repaired->result.outcome, AddressBookOutcome::Completed);
    EXPECT_EQ(repaired->view.statusText(), repairingAddressBookStatus);
    EXPECT_EQ(repaired->listing, "First Name : Alice \r\n"
                                 "Last Name : Smith \r\n"
                                 "Email : alice@example.org \r\n"
                                 "Title : Dr \r\n"
                                 "Notes : Met at the fair \r\n"
                                 "Zip Code : 0150 \r\n"
                                 "Country / Region : Norway \r\n" +
                                     separator + "First Name : Bob \r\nDisplay Name : " +
                                     std::string(50, 'D') + "\r\n" + separator + separator);

    // The last record is at the top; the blank row started at the very end is gone.
    ASSERT_EQ(repaired->results.rowCount(), 2U);
    const auto cell = [&](std::size_t row, std::size_t column) {
        return repaired->cell(row, column);
    };
    EXPECT_EQ(cell(0, 1), "Bob ");
    // Three spaces from the record and one from the NUL after them make four. The listing has no
    // Middle Name line for this value, but the cell keeps it.
    EXPECT_EQ(cell(0, 2), "    ");
    // An empty slot starts with a NUL, so its cell holds a single space and not an empty string.
    EXPECT_EQ(cell(0, 3), " ");
    EXPECT_EQ(cell(0, 4), std::string(50, 'D'));
    EXPECT_EQ(cell(1, 0), "Dr ");
    EXPECT_EQ(cell(1, 1), "Alice ");
    EXPECT_EQ(cell(1, 5), "alice@example.org ");
    // Every value but the notes has a column: the second group's country, zip code and web page.
    EXPECT_EQ(cell(1, 20), "Norway ");
    EXPECT_EQ(cell(1, 23), "0150 ");
    EXPECT_EQ(cell(1, 24), "http://alice.example ");
    // The notes reach the listing alone, so the whole row is searched for them, not one column.
    for (std::size_t column = 0; column < contactColumnCount; ++column) {
        EXPECT_EQ(cell(1, column).find("Met at"), std::string::npos);
    }
}

TEST_F(AddressBookRepairTest, fileLengthsDecideRowsAndSeparators) {
    const std::string ann = addressRecordBytes({{1, "Ann"}, {2, "Marie"}, {3, "Lee"}});
    const std::string header = addressBookFile({});
    const std::string annLines =
        "First Name : Ann \r\nMiddle Name : Marie \r\nLast Name : Lee \r\n";
    struct Case {
        std::string name;
        std::string book;
        std::size_t rows;
        std::string listing;
    };
    // A record with at least one byte gives a row, and the missing bytes are read as blanks: 150
    // bytes of Ann's record cover the three 50-byte name slots, hence her three lines. The header
    // alone gives no row but still one separator, and a whole record gives one row and two
    // separators.
    const std::vector<Case> cases = {
        {"shorter than the header", header.substr(0, 40), 0, ""},
        {"header only", header, 0, separator},
        {"ends inside a record", header + ann.substr(0, 150), 1, annLines + separator},
        {"ends inside the first slot", header + ann.substr(0, 2), 1,
         "First Name : An \r\n" + separator}, // the missing bytes count as NUL
        {"ends inside the trailer", header + ann.substr(0, addressRecordFieldBytes + 8), 1,
         annLines + separator},
        {"one whole record", header + ann, 1, annLines + separator + separator},
        // Its Last Name cell holds a single space, so this record's row stays.
        {"a record with no names", header + addressRecordBytes({{5, "x@y"}}), 1,
         "Email : x@y \r\n" + separator + separator},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto repaired = repair(testCase.name, testCase.book);
        EXPECT_EQ(repaired->result.outcome, AddressBookOutcome::Completed);
        EXPECT_EQ(repaired->results.rowCount(), testCase.rows);
        EXPECT_EQ(repaired->view.rowCount(), testCase.rows) << "the view was told of every row";
        EXPECT_EQ(repaired->listing, testCase.listing);
    }
}

TEST_F(AddressBookRepairTest, aReadErrorEndsTheWalkAndKeepsTheContactsRead) {
    const std::string book = addressBookFile(
        {addressRecordBytes({{1, "Alice"}}), addressRecordBytes({{1, "Bob"}, {3, "Stone"}})});
    test::MemoryDisk disk(
        std::vector<std::byte>(reinterpret_cast<const std::byte*>(book.data()),
                               reinterpret_cast<const std::byte*>(book.data()) + book.size()));
    // A sector inside the second record's notes.
    const std::uint64_t notesOffset = addressBookHeaderSize + addressRecordSize + 600;
    // Dividing by 512 turns the byte position into the sector that holds byte 600 of the second
    // record.
    disk.failSector(notesOffset / 512);
    test::FakeDeviceTransport transport;
    transport.addDisk("book", std::move(disk));
    // The book is read through a fake device here, because a plain file in the temporary folder
    // has no sector that can be made to fail.
    SourceFile source(transport.open("book"));
    ContactResults results;
    MemoryRepairView view;
    const AddressBookResult result = repairAddressBook(source, temp / "out", results, view);

    EXPECT_EQ(result.outcome, AddressBookOutcome::ReadFailed);
    ASSERT_TRUE(result.failure);
    // The failure names the start of the slot being read, not the failed sector: the notes cover
    // bytes 450 to 1449 of the record, and byte 600 lies among them.
    EXPECT_EQ(result.failure->byteOffset, addressBookHeaderSize + addressRecordSize + 450);
    // Bob's row stays although his record was not read to its end, since his names lie before the
    // notes.
    ASSERT_EQ(results.rowCount(), 2U);
    EXPECT_EQ(contactCellText(results.atRow(0), 3), "Stone ");
    EXPECT_EQ(contactCellText(results.atRow(1), 1), "Alice ");
    // No separator follows Bob's lines: the walk stopped inside his record, so neither the one
    // after a record nor the one at the file's end is written.
    EXPECT_EQ(test::readWholeFile(result.listingPath),
              "First Name : Alice \r\n" + separator +
                  "First Name : Bob \r\nLast Name : Stone \r\n");
}

TEST_F(AddressBookRepairTest, unusablePlacesWriteNothing) {
    ContactResults results;
    MemoryRepairView view;
    EXPECT_EQ(repairAddressBook(temp / "absent.imb", temp / "out", results, view).outcome,
              AddressBookOutcome::SourceUnreadable);
    test::writeWholeFile(temp / "Contacts.imb", addressBookFile({addressRecordBytes({})}));
    EXPECT_EQ(
        repairAddressBook(temp / "Contacts.imb", temp / "no-such-folder", results, view).outcome,
        AddressBookOutcome::ListingNotCreated);
    // Both calls were given the same results, so an empty list shows that neither of them added a
    // row.
    EXPECT_EQ(results.rowCount(), 0U);
    // Only the first call was pointed at this folder, so this checks that an unreadable source
    // does not leave a listing behind.
    EXPECT_FALSE(std::filesystem::exists(temp / "out" / "KVAddBook.txt"));
}

} // namespace
} // namespace kelvane
