// Where the raw searches stop short of their range: the files they write depend on each stop.
#include "raw/SearchStops.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(SearchStops, comeFromTheRangeInOnePlace) {
    struct Row {
        const char* name;
        SectorRange range;
        SearchStops mail;
        SearchStops contacts;
    };
    // Ten sectors beyond the limit make the two searches part: the mail batches are held at
    // lastSearchableSector, while the contact batches run on to past - 1.
    constexpr std::uint64_t past = lastSearchableSector + 10;
    // For the range 100 to 5000 the batches stop at 4999 and the mail carver at 4998. With one
    // sector the batches stop at 0, and the carver's bound stays at 0 too instead of going one
    // below it.
    const Row rows[] = {
        {"a range: the batches end before its last sector, the carver one before that",
         {100, 5000},
         {{100, 4999}, 0, 4998},
         {{100, 4999}, 1, 0}},
        {"an empty disk", {0, 0}, {{0, 0}, 0, 0}, {{0, 0}, 1, 0}},
        {"one sector", {0, 1}, {{0, 0}, 0, 0}, {{0, 0}, 1, 0}},
        {"two sectors", {0, 2}, {{0, 1}, 0, 0}, {{0, 1}, 1, 0}},
        {"past what byte offsets can name: the mail search stops there",
         {0, past},
         {{0, lastSearchableSector}, 0, lastSearchableSector - 1},
         {{0, past - 1}, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SearchStops mail = mailSearchStops(row.range);
        EXPECT_EQ(mail.batches, row.mail.batches);
        // The shortfall does not depend on the range: it is 0 for the mail search and 1 for the
        // contact search in all rows, the empty disk included.
        EXPECT_EQ(mail.laterBatchShortfall, row.mail.laterBatchShortfall);
        EXPECT_EQ(mail.carverBoundSector, row.mail.carverBoundSector);
        const SearchStops contacts = contactSearchStops(row.range);
        EXPECT_EQ(contacts.batches, row.contacts.batches);
        EXPECT_EQ(contacts.laterBatchShortfall, row.contacts.laterBatchShortfall);
    }
}

} // namespace
} // namespace kelvane
