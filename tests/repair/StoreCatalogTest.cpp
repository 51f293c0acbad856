// The store database's catalog read within the database's limits: how much text it keeps, how
// many steps a read may take, and a stop in the middle of a read.
#include "repair/StoreCatalog.h"

#include "platform/StoreDatabase.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// Inbox (container 2) under the root, and `headers` mails in it, numbered from 1.
std::string storeWithHeaders(int headers) {
    return std::string(test::storeSchemaSql) +
           "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
           "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 0);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(headers) +
           ") INSERT INTO Headers SELECT i, 2, 'Mail ' || i, 0, i * 100, 100, 0, 'a' FROM n;";
}

class StoreCatalogTest : public testing::Test {
protected:
    StoreCatalog read(const std::string& sql, const StoreDatabaseLimits& limits,
                      RunControl* control = nullptr) {
        const fs::path file = temp / ("db" + std::to_string(++databases)) / "Containers.db";
        test::writeDatabase(file, sql);
        std::string failure;
        const std::unique_ptr<StoreDatabase> database = openStoreDatabase(file, failure, limits);
        EXPECT_TRUE(database) << failure;
        return database ? readStoreCatalog(*database, control) : StoreCatalog();
    }

    test::TempDir temp;
    int databases = 0;
};

// A column added with a long default gives it to every older row: a few bytes of file make
// megabytes of subjects. Each is cut, a UTF-8 text where a character starts, and past the
// database's budget they are kept empty; every header is still read.
TEST_F(StoreCatalogTest, textsAreCutAndKeptWithinTheDatabasesBudget) {
    const std::string longDefault = "x" + [] {
        std::string accents;
        for (int i = 0; i < 40000; ++i) {
            accents += "\xC3\xA9"; // U+00E9, two bytes
        }
        return accents;
    }();
    const std::string sql =
        std::string(test::storeSchemaSql) +
        "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
        "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 0);"
        "DROP TABLE Headers;"
        "CREATE TABLE Headers(HeaderID INTEGER, ContainerID INTEGER, Location, MsgPos INTEGER, "
        "LightMsgSize INTEGER, Deleted INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO Headers SELECT i, 2, 0, i * 100, 100, 0 FROM n;"
        "ALTER TABLE Headers ADD COLUMN Subject TEXT DEFAULT '" +
        longDefault + "';";
    StoreDatabaseLimits limits;
    limits.maxTextBytes = 1000;
    limits.maxKeptTextBytes = 100'000;
    const StoreCatalog catalog = read(sql, limits);
    EXPECT_EQ(catalog.failure, "");
    ASSERT_EQ(catalog.headers.size(), 200U);
    std::size_t kept = 0;
    for (const StoreHeader& header : catalog.headers) {
        // 1000 bytes would end inside a character: the cut keeps 999.
        EXPECT_TRUE(header.subject.empty() || header.subject == longDefault.substr(0, 999))
            << header.id;
        kept += header.subject.size();
    }
    EXPECT_LE(kept, limits.maxKeptTextBytes);
    EXPECT_GT(kept, limits.maxKeptTextBytes - 1000);
    EXPECT_EQ(catalog.headers.back().subject, "");
    EXPECT_EQ(catalog.notes,
              (std::vector<std::string>{
                  "Headers: 200 text(s) longer than 1000 bytes are cut to that length",
                  "Headers: 100 text(s) past the database's 100000 bytes of text in all are "
                  "left empty"}));
}

// A read that takes more steps than its budget ends with that reason; the headers read before
// stay. A stop asked for ends a read the same way, as stopped.
TEST_F(StoreCatalogTest, aReadEndsAtItsStepBudgetOrAStopAndKeepsWhatItRead) {
    StoreDatabaseLimits budget;
    budget.baseSteps = 5000;
    budget.stepsPerRow = 0;
    const StoreCatalog overBudget = read(storeWithHeaders(2000), budget);
    EXPECT_EQ(overBudget.failure, "the Headers table ends early: the read took more than 5000 "
                                  "steps of SQLite's engine and was ended");
    EXPECT_FALSE(overBudget.stopped);
    EXPECT_GT(overBudget.headers.size(), 0U);
    EXPECT_LT(overBudget.headers.size(), 2000U);
    EXPECT_EQ(overBudget.headers.front().subject, "Mail 1");

    EXPECT_EQ(read(storeWithHeaders(2000), {}).headers.size(), 2000U);

    RunControl control;
    control.requestStop();
    const StoreCatalog stopped = read(storeWithHeaders(2000), {}, &control);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.failure, "the Headers table ends early: the read was stopped");
    EXPECT_LT(stopped.headers.size(), 2000U);
}

// Rows after a value too long for SQLite are read in their order, each with its own values.
TEST_F(StoreCatalogTest, rowsAfterAValueTooLongKeepTheirOrderAndValues) {
    StoreDatabaseLimits limits;
    limits.maxValueBytes = 10'000;
    const StoreCatalog catalog =
        read(storeWithHeaders(6) + "CREATE INDEX BySubject ON Headers(Subject DESC);"
                                   "UPDATE Headers SET Subject = printf('%.*c', 20000, 'z') "
                                   "WHERE HeaderID IN (2, 3, 6);",
             limits);
    EXPECT_EQ(catalog.failure, "");
    std::vector<std::string> subjects;
    for (const StoreHeader& header : catalog.headers) {
        subjects.push_back(std::to_string(header.id) + " " + header.subject + " " +
                           std::to_string(header.messageOffset));
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"1 Mail 1 100", "2  200", "3  300",
                                                  "4 Mail 4 400", "5 Mail 5 500", "6  600"}));
    EXPECT_EQ(catalog.notes,
              std::vector<std::string>{"Headers: 3 value(s) longer than 10000 bytes are left out"});
}

// A table of rows that each earn a note gives the first notes and a count of the rest.
TEST_F(StoreCatalogTest, notesPastTheirCapAreCounted) {
    const StoreCatalog catalog =
        read(storeWithHeaders(1200) + "UPDATE Headers SET ContainerID = 9;", {});
    ASSERT_EQ(catalog.notes.size(), maxCatalogNotes + 1);
    EXPECT_EQ(catalog.notes.front(),
              "header '1': no id, or no container of the id '9'; passed over");
    EXPECT_EQ(catalog.notes.back(), "200 more notes are left out");
    EXPECT_TRUE(catalog.headers.empty());
}

} // namespace
} // namespace kelvane
