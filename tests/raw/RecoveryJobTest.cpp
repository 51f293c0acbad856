/*
 * Checks how a disk label turns into a number, how mode strings sort into raw and repair, and how
 * pausing and stopping act on a worker thread that polls a checkpoint.
 */
#include "raw/RecoveryJob.h"

#include "raw/RunControl.h"

#include <gtest/gtest.h>
#include <thread>

namespace kelvane {
namespace {

TEST(RecoveryJob, diskIndexIsTheWholeDecimalNumber) {
    struct Row {
        const char* label;
        std::optional<int> index;
    };
    // Disk10 and Disk25 catch a parser that takes only one digit; a missing number, a trailing
    // letter or a sign must give an empty optional, not 0.
    for (const Row row : {Row{"Disk0", 0}, Row{"Disk9", 9}, Row{"Disk10", 10}, Row{"Disk25", 25},
                          Row{"Disk", {}}, Row{"", {}}, Row{"Disk1a", {}}, Row{"Disk-1", {}}}) {
        SCOPED_TRACE(row.label);
        RecoveryJob job;
        job.diskLabel = row.label;
        EXPECT_EQ(diskIndex(job), row.index);
    }
}

TEST(RecoveryJob, modesSortIntoRawAndRepair) {
    struct Row {
        std::string_view mode;
        bool isRaw;
        bool isRepair;
        int contactsMode;
    };
    for (const Row row :
         {Row{RecoveryMode::recoverAndRepair, true, false, 0},
          Row{RecoveryMode::recoverAddressBook, true, false, 1},
          Row{RecoveryMode::repairIncredimailFile, false, true, 0},
          Row{RecoveryMode::repairAddressBook, false, true, 1},
          Row{RecoveryMode::extract, false, true, 0}, Row{"recover and repair", false, false, 0}}) {
        SCOPED_TRACE(row.mode);
        EXPECT_EQ(RecoveryMode::isRaw(row.mode), row.isRaw);
        EXPECT_EQ(RecoveryMode::isRepair(row.mode), row.isRepair);
        EXPECT_EQ(RecoveryMode::contactsModeFor(row.mode), row.contactsMode);
    }
}

TEST(RunControl, pauseHoldsTheWorkerUntilResumeOrStop) {
    RunControl control;
    EXPECT_TRUE(control.checkpoint());
    // Pausing before the thread starts means its first checkpoint must already block, so the count
    // stays 0 through the 50 ms wait.
    control.pause();
    std::atomic<int> passed{0};
    std::thread worker([&] {
        while (control.checkpoint()) {
            ++passed;
            std::this_thread::yield();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 0);
    control.resume();
    while (passed.load() == 0) {
        std::this_thread::yield();
    }
    // The stop has to win over a pause that is still in force, or the join would hang.
    control.pause();
    control.requestStop(); // as a signal handler would: no notification
    worker.join();
    EXPECT_FALSE(control.checkpoint());
}

} // namespace
} // namespace kelvane
