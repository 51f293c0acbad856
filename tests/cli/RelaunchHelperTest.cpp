// The relaunch helper waits for the wizard that started it to end, then starts the wizard
// again with the same environment.
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelvane {
namespace {

TEST(RelaunchHelperTest, startsTheWizardOnceTheOldOneHasEnded) {
    test::TempDir temp;
    const std::filesystem::path marker = temp / "started";
    const std::filesystem::path wizard = temp / "wizard";
    // Stands in for the wizard: notes whether the old one had ended, and the disks it got.
    test::writeWholeFile(wizard, "#!/bin/sh\n"
                                 "if kill -0 \"$KELVANE_WAIT_PID\" 2>/dev/null; then s=running; "
                                 "else s=ended; fi\n"
                                 "echo \"$s $KELVANE_IMAGES $#\" > '" +
                                     marker.string() + "'\n");
    ::chmod(wizard.c_str(), 0755);
    const pid_t oldWizard = ::fork();
    if (oldWizard == 0) {
        ::usleep(300 * 1000);
        ::_exit(0);
    }
    // The old wizard is reaped as soon as it ends, as its parent would.
    std::thread reaper([oldWizard] {
        int status = 0;
        ::waitpid(oldWizard, &status, 0);
    });
    const test::ProgramResult result =
        test::runProgram(KELVANE_RELAUNCH_HELPER, {"@"},
                         {{"KELVANE_WAIT_PID", std::to_string(oldWizard)},
                          {"KELVANE_WIZARD", wizard.string()},
                          {"KELVANE_IMAGES", "/images/disk.img"}});
    reaper.join();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(test::readWholeFile(marker), "ended /images/disk.img 0\n");
}

TEST(RelaunchHelperTest, anythingButTheOneArgumentIsRefused) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"x"}, {"@", "more"}}) {
        EXPECT_EQ(test::runProgram(KELVANE_RELAUNCH_HELPER, arguments).exitStatus, 2);
    }
}

} // namespace
} // namespace kelvane
