/*
 * Pins down the fixed layout of an address record and the way its slots turn into text. A slot's
 * bytes go through listingValue, and contactListingLine then puts the field's label in front of
 * the value, or gives an empty string when there is nothing to show.
 */
#include "repair/AddressRecord.h"

#include <gtest/gtest.h>
#include <set>

namespace kelvane {
namespace {

TEST(AddressRecord, slotsTileTheRecordWithTheWideEmailAndNotes) {
    std::size_t expectedOffset = 0;
    for (const AddressField& field : addressRecordFields()) {
        SCOPED_TRACE(field.number);
        // Comparing with the running total makes a gap or an overlap show up at the field where it
        // begins.
        EXPECT_EQ(field.offset, expectedOffset);
        expectedOffset += field.width;
    }
    EXPECT_EQ(expectedOffset, addressRecordFieldBytes);
    EXPECT_EQ(addressField(5)->width, 200U);
    EXPECT_EQ(addressField(7)->offset, 450U);
    EXPECT_EQ(addressField(7)->width, 1000U);
    // The notes end where field 8 starts, 450 + 1000 = 1450; fields 8 to 26 then take 950 bytes,
    // which puts field 27 at 2400.
    EXPECT_EQ(addressField(8)->offset, 1450U);
    EXPECT_EQ(addressField(27)->offset, 2400U);
    EXPECT_EQ(addressField(0), nullptr);
    EXPECT_EQ(addressField(28), nullptr);
}

TEST(AddressRecord, labelsCoverFieldsOneToTwentySixOnly) {
    EXPECT_EQ(ContactFieldLabel(1), "First Name : ");
    EXPECT_EQ(ContactFieldLabel(11), "State / Province : ");
    EXPECT_EQ(ContactFieldLabel(17), "Phone : ");
    EXPECT_EQ(ContactFieldLabel(26), "Web Page : ");
    EXPECT_EQ(ContactFieldLabel(27), std::nullopt);
    EXPECT_EQ(ContactFieldLabel(0), std::nullopt);
}

TEST(AddressRecord, everyValueButTheNotesHasItsOwnColumn) {
    std::set<int> columns;
    for (const AddressField& field : addressRecordFields()) {
        if (field.listColumn) {
            // The insertion reports false when an earlier field already has this column.
            EXPECT_TRUE(columns.insert(*field.listColumn).second) << "field " << field.number;
        }
    }
    // No column was taken twice, so an equal count means that the fields fill as many columns as
    // the list has.
    EXPECT_EQ(columns.size(), contactColumnCount);
    EXPECT_FALSE(addressField(7)->listColumn);
    EXPECT_EQ(contactColumnHeaders()[*addressField(23)->listColumn], "Country");
    EXPECT_EQ(contactColumnHeaders()[*addressField(22)->listColumn], "Zip Code");
    EXPECT_EQ(contactColumnHeaders()[*addressField(26)->listColumn], "Web Page");
    EXPECT_EQ(contactColumnHeaders()[*addressField(6)->listColumn], "Title");
}

TEST(AddressRecord, listingValueTurnsTheFirstNulIntoASpace) {
    struct Row {
        std::string slot;
        std::string value;
    };
    // The lengths are spelled out because a string made from a bare literal would stop at its
    // first NUL. What follows that NUL is dropped, as with Bob, and a slot without one gets no
    // space.
    for (const Row& row :
         {Row{std::string("Alice\0\0\0", 8), "Alice "}, Row{std::string("\0Bob\0", 5), " "},
          Row{std::string("ABCD"), "ABCD"}, Row{std::string("A B\0C", 5), "A B "}}) {
        EXPECT_EQ(listingValue(row.slot), row.value);
    }
}

TEST(AddressRecord, listingLinesSkipBlankValues) {
    EXPECT_EQ(contactListingLine(5, "a@b.example "), "Email : a@b.example \r\n");
    // A single space is what listingValue makes of an empty slot, so unfilled fields leave no
    // line.
    EXPECT_EQ(contactListingLine(5, " "), "");
    EXPECT_EQ(contactListingLine(5, "   "), "");
    EXPECT_EQ(contactListingLine(27, "value "), "");
}

} // namespace
} // namespace kelvane
