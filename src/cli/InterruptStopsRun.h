// Ctrl-C, a termination request (SIGTERM, as `timeout` and service managers send) and a closed
// terminal (SIGHUP) ask the running search, repair or save to stop while an InterruptStopsRun
// lives: the run ends at its next checkpoint, keeps every file it completed, and the command
// still writes its report.
#pragma once

#include "job/RunControl.h"

#include <csignal>

namespace kelvane::cli {

class InterruptStopsRun {
public:
    explicit InterruptStopsRun(RunControl& control);
    ~InterruptStopsRun();
    InterruptStopsRun(const InterruptStopsRun&) = delete;
    InterruptStopsRun& operator=(const InterruptStopsRun&) = delete;

private:
    struct sigaction previous[3];
};

} // namespace kelvane::cli
