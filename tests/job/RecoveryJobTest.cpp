/*
 * Checks the rules of a recovery job: the device path made from its disk number, the names and
 * groups of its modes, and the bounds of its sector range. The last test runs a real worker thread
 * against pause, resume and stop, which act on it through the checkpoint it calls in its loop.
 * Range reasons are compared as whole text, so a changed wording fails here too.
 */
#include "job/RecoveryJob.h"

#include "job/RunControl.h"
#include "support/RangeRuleCases.h"

#include <gtest/gtest.h>
#include <thread>

namespace kelvane {
namespace {

TEST(RecoveryJob, disksTwoDigitsLongKeepTheirWholeNumber) {
    for (const int disk : {0, 9, 10, 25}) {
        SCOPED_TRACE(disk);
        RecoveryJob job;
        job.diskNumber = disk;
        EXPECT_EQ(diskLabelFor(disk), "Disk" + std::to_string(disk));
        EXPECT_EQ(jobDevicePath(job), "\\\\.\\PhysicalDrive" + std::to_string(disk));
    }
    // Disk 25 is the last one with a path; from 26 on the job gets an empty path, not an error.
    RecoveryJob beyond;
    beyond.diskNumber = 26;
    EXPECT_EQ(jobDevicePath(beyond), "");
}

TEST(RecoveryJob, modesSortIntoRawAndRepairByTheirNames) {
    struct Row {
        std::string_view name;
        std::optional<RecoveryMode> mode;
        bool isRaw;
        bool isRepair;
        bool isContacts;
    };
    // The last row differs from a real name only in case and must not be found, so names are
    // case-sensitive. It goes on as None, which has to be neither raw nor repair.
    for (const Row row :
         {Row{"Find everything (file systems and disk sectors)", RecoveryMode::FindEverything, true,
              false, false},
          Row{"Recover and Repair", RecoveryMode::RecoverAndRepair, true, false, false},
          Row{"Recover and Repair Address Book", RecoveryMode::RecoverAddressBook, true, false,
              true},
          Row{"Repair Incredimail File", RecoveryMode::RepairIncredimailFile, false, true, false},
          Row{"Repair Address Book", RecoveryMode::RepairAddressBook, false, true, true},
          Row{"Extract", RecoveryMode::Extract, false, true, false},
          Row{"recover and repair", std::nullopt, false, false, false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modeNamed(row.name), row.mode);
        const RecoveryMode mode = row.mode.value_or(RecoveryMode::None);
        if (row.mode) {
            EXPECT_EQ(modeName(mode), row.name);
        }
        EXPECT_EQ(isRawMode(mode), row.isRaw);
        EXPECT_EQ(isRepairMode(mode), row.isRepair);
        RecoveryJob job;
        chooseMode(job, mode);
        EXPECT_EQ(job.contactsMode, row.isContacts);
    }
}

// The searches stop before the last sector of the range, and show it as the end.
TEST(RecoveryJob, endSectorIsTheLastSectorOfTheRange) {
    RecoveryJob job;
    // The limit is exclusive, so 1048576 ends at 1048575. The empty range {0, 0} must give 0,
    // where a plain limit minus one would wrap round to the largest 64-bit number.
    for (const auto& [range, end] : {std::pair{SectorRange{63, 1048576}, std::uint64_t{1048575}},
                                     std::pair{SectorRange{0, 0}, std::uint64_t{0}},
                                     std::pair{SectorRange{0, 1}, std::uint64_t{0}}}) {
        job.range = range;
        EXPECT_EQ(job.range.lastSector(), end);
    }
}

TEST(SectorRange, rangesAreJudgedAgainstTheDisk) {
    for (const test::RangeRuleCase& row : test::rangeRuleCases) {
        SCOPED_TRACE(row.name);
        const std::optional<std::string> reason =
            checkSectorRange({row.firstSector, row.limitSector}, test::rangeRuleDiskSectors);
        // No reason means the range is accepted, which the table writes as an empty text.
        EXPECT_EQ(reason.value_or(""), row.reason);
    }
}

TEST(RunControl, pauseHoldsTheWorkerUntilResumeOrStop) {
    RunControl control;
    EXPECT_TRUE(control.checkpoint());
    control.pause();
    std::atomic<int> passed{0};
    std::thread worker([&] {
        while (control.checkpoint()) {
            ++passed;
            std::this_thread::yield();
        }
    });
    // The pause was set before the thread started, so however long the worker gets, it may not
    // pass once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    control.resume();
    while (passed.load() == 0) {
        std::this_thread::yield();
    }
    control.pause();
    // The worker may be waiting in its checkpoint now, so it has to notice the stop by itself;
    // otherwise the join below would never return. The pause is still set, so a stop also has to
    // win over a pause.
    control.requestStop(); // as a signal handler would: no notification
    worker.join();
    EXPECT_FALSE(control.checkpoint());
}

} // namespace
} // namespace kelvane
