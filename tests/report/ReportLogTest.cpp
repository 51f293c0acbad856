/*
 * Checks that writeReportFile puts a dated entry into a numbered text file, and that composeReport
 * turns a RecoveryJob into the summary for such an entry. The fixture joins a temporary folder,
 * settings kept in a registry and a fixed clock, so that entries can be compared byte for byte.
 * The counter and the path of the latest report live in the settings, and the tests read them back
 * beside the file, also after a write that failed.
 */
#include "report/ReportLog.h"

#include "platform/SqliteRegistry.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {
namespace {

// The one-digit values show that date and time are written without leading zeros, as 3\3\2006 and
// 9:5:7.
const LocalDateTime march3rd2006{2006, 3, 3, 9, 5, 7};

class ReportLogTest : public testing::Test {
protected:
    std::string count() {
        return settings.readSetting(RootKey::ClassesRoot, "KVRawMails\\LogCount", "Count");
    }
    void setCount(const std::string& value) {
        settings.writeSetting(RootKey::ClassesRoot, "KVRawMails\\LogCount", "Count", value);
    }
    std::string report(int number) {
        return test::readWholeFile(folder / (std::to_string(number) + ".txt"));
    }
    std::optional<std::string> write(const std::string& summary) {
        return writeReportFile(folder.path().string(), summary, settings, clock);
    }

    test::TempDir folder;
    // Must stay above settings, which is built on it: members are made in this order and destroyed
    // in reverse.
    SqliteRegistry registry;
    SettingsStore settings{registry};
    test::FixedClock clock{march3rd2006};
};

TEST_F(ReportLogTest, writesTheDatedEntryByteForByte) {
    const auto path = write("Mode Selected : Repair Address Book\r\n");
    ASSERT_TRUE(path);
    EXPECT_EQ(report(1), "\r\n=============================================================== \r\n"
                         "\r\n3\\3\\2006\r\n9:5:7\r\nMode Selected : Repair Address Book\r\n");
    EXPECT_EQ(*path, (folder / "1.txt").string());
    EXPECT_EQ(settings.readProductSetting("RPTFile"), *path);
    EXPECT_EQ(count(), "1");
}

// The counter gives the number to try first. If that report exists, the next free number is taken,
// and the number used is written back: with counter 5 and files 5 and 6, the report is 7 and the
// counter becomes 7. A missing counter, or one that is no number, starts at 1.
TEST_F(ReportLogTest, numbersFollowTheCounterAndNeverReplaceAReport) {
    struct Row {
        const char* name;
        std::optional<std::string> counter;
        std::vector<int> existing;
        int expectedNumber;
    };
    const Row rows[] = {
        {"firstUse", std::nullopt, {}, 1},
        {"counterFiveWithoutFile", "5", {}, 5},
        {"counterFiveWithFile", "5", {5}, 6},
        {"counterFiveWithFiveAndSix", "5", {5, 6}, 7},
        {"counterMissingWithFileOne", std::nullopt, {1}, 2},
        {"counterNotANumber", "abc", {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir rowFolder;
        // Folder and settings are new for each row, so no counter or report carries over from the
        // row before.
        SqliteRegistry rowRegistry;
        SettingsStore rowSettings(rowRegistry);
        if (row.counter) {
            rowSettings.writeSetting(RootKey::ClassesRoot, "KVRawMails\\LogCount", "Count",
                                     *row.counter);
        }
        for (const int number : row.existing) {
            test::writeWholeFile(rowFolder / (std::to_string(number) + ".txt"), "older report");
        }
        const auto path = writeReportFile(rowFolder.path().string(), "S\r\n", rowSettings, clock);
        const auto expected = rowFolder / (std::to_string(row.expectedNumber) + ".txt");
        EXPECT_EQ(path, expected.string());
        EXPECT_EQ(rowSettings.readSetting(RootKey::ClassesRoot, "KVRawMails\\LogCount", "Count"),
                  std::to_string(row.expectedNumber));
        for (const int number : row.existing) {
            EXPECT_EQ(test::readWholeFile(rowFolder / (std::to_string(number) + ".txt")),
                      "older report");
        }
        // Skips the 68 bytes of the separator: a line end (2), 63 equals signs, a space and a line
        // end (2).
        EXPECT_EQ(test::readWholeFile(expected).substr(68), "\r\n3\\3\\2006\r\n9:5:7\r\nS\r\n");
    }
}

// The counter holds the last number used, not the next one. The second write starts at 1, finds
// 1.txt and moves on to 2.
TEST_F(ReportLogTest, successiveReportsTakeSuccessiveNumbers) {
    write("a\r\n");
    write("b\r\n");
    write("c\r\n");
    EXPECT_EQ(count(), "3");
    EXPECT_TRUE(report(3).ends_with("c\r\n"));
    EXPECT_EQ(settings.readProductSetting("RPTFile"), (folder / "3.txt").string());
}

TEST_F(ReportLogTest, aFolderEndingInASeparatorGetsNoSecondOne) {
    const auto path = writeReportFile(folder.path().string() + "/", "x\r\n", settings, clock);
    // Compared as text, because std::filesystem paths that differ only in a doubled separator
    // compare equal.
    EXPECT_EQ(path, folder.path().string() + "/1.txt");
}

// A failed write must leave both settings unset, so that no number is used up and RPTFile names no
// report that was never written.
TEST_F(ReportLogTest, anUnwritableFolderWritesNoEntryAndKeepsTheSettings) {
    if (::geteuid() == 0) {
        // root writes anywhere; use a folder that does not exist instead
        const auto path =
            writeReportFile((folder / "missing" / "deeper").string(), "x\r\n", settings, clock);
        EXPECT_EQ(path, std::nullopt);
    } else {
        // Replaces the folder's permissions with read and search only; creating a file in it needs
        // write permission.
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
        EXPECT_EQ(write("x\r\n"), std::nullopt);
    }
    EXPECT_EQ(settings.readProductSetting("RPTFile"), "");
    EXPECT_EQ(count(), "");
}

TEST_F(ReportLogTest, composesTheRawSummary) {
    RecoveryJob job;
    job.installFolder = folder.path().string();
    job.mode = RecoveryMode::RecoverAndRepair;
    job.diskNumber = 1;
    job.partitionLabel = "Partition - 1 ( FAT32 )";
    job.searchStartSector = 63;
    job.lastBatchSector = 5000000000ULL; // past 32 bits: printed in full
    job.filesRecovered = 12;
    job.lastFileRecovered = "/out/eml11.eml";
    ASSERT_TRUE(composeReport(job, settings, clock));
    // After the 68 bytes of the separator come 19 of date and time: a line end (2), 3\3\2006 (8),
    // a line end (2), 9:5:7 (5) and a line end (2). The summary starts there.
    EXPECT_EQ(report(1).substr(68 + 19), "Disk Selected : Disk1\r\n"
                                         "Partition  : Partition - 1 ( FAT32 )\r\n"
                                         "Mode Selected : Recover and Repair\r\n"
                                         "Sectors Searched : 63 to 5000000000\r\n"
                                         "Total File(s) Recovered : 12\r\n"
                                         "Last File Recovered : /out/eml11.eml\r\n");
}

// The job leaves the count and the last file at their defaults. Both lines must still appear, with
// 0 and with nothing after the colon.
TEST_F(ReportLogTest, aRawRunThatFoundNothingReportsZeroAndNoLastFile) {
    RecoveryJob job;
    job.installFolder = folder.path().string();
    job.mode = RecoveryMode::RecoverAddressBook;
    composeReport(job, settings, clock);
    EXPECT_TRUE(report(1).ends_with("Total File(s) Recovered : 0\r\nLast File Recovered : \r\n"));
}

// The summaries differ only in the mode's name. The runs share one folder and counter, so they
// take the numbers 1 to 3, and each report is read through the path returned for it.
TEST_F(ReportLogTest, composesTheSameRepairSummaryForEveryRepairMode) {
    for (const RecoveryMode mode : {RecoveryMode::RepairIncredimailFile, RecoveryMode::Extract,
                                    RecoveryMode::RepairAddressBook}) {
        RecoveryJob job;
        job.installFolder = folder.path().string();
        job.mode = mode;
        job.sourcePath = "/mail/Inbox.imh";
        job.repairedFilePath = "/out/Inbox.imh";
        const auto path = composeReport(job, settings, clock);
        ASSERT_TRUE(path);
        EXPECT_EQ(test::readWholeFile(*path).substr(68 + 19),
                  "Mode Selected : " + std::string(modeName(mode)) +
                      "\r\n.IMH File Path: /mail/Inbox.imh\r\n"
                      "Repaired File Path: /out/Inbox.imh\r\n");
    }
    EXPECT_EQ(count(), "3");
}

// Both sides are checked: no path comes back, and the folder stays empty.
TEST_F(ReportLogTest, writesNothingForAnUnknownMode) {
    RecoveryJob job;
    job.installFolder = folder.path().string();
    job.mode = RecoveryMode::None;
    EXPECT_EQ(composeReport(job, settings, clock), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
} // namespace kelvane
