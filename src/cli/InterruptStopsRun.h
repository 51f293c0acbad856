// Ctrl-C asks the running search, repair or save to stop while an InterruptStopsRun lives: the
// run ends at its next checkpoint and keeps every file it completed.
#pragma once

#include "job/RunControl.h"

namespace kelvane::cli {

class InterruptStopsRun {
public:
    explicit InterruptStopsRun(RunControl& control);
    ~InterruptStopsRun();
    InterruptStopsRun(const InterruptStopsRun&) = delete;
    InterruptStopsRun& operator=(const InterruptStopsRun&) = delete;

private:
    void (*previous)(int);
};

} // namespace kelvane::cli
