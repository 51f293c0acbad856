#include "cli/InterruptStopsRun.h"

#include <csignal>
#include <iterator>

namespace kelvane::cli {

namespace {

RunControl* interruptedRun = nullptr;

extern "C" void stopOnInterrupt(int) {
    if (interruptedRun != nullptr) {
        interruptedRun->requestStop(); // only stores a lock-free flag: safe in a handler
    }
}

constexpr int stoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

InterruptStopsRun::InterruptStopsRun(RunControl& control) {
    interruptedRun = &control;
    struct sigaction action {};
    action.sa_handler = stopOnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // reads and writes carry on; the run looks at the flag
    for (std::size_t i = 0; i < std::size(stoppingSignals); ++i) {
        sigaction(stoppingSignals[i], &action, &previous[i]);
    }
}

InterruptStopsRun::~InterruptStopsRun() {
    for (std::size_t i = 0; i < std::size(stoppingSignals); ++i) {
        sigaction(stoppingSignals[i], &previous[i], nullptr);
    }
    interruptedRun = nullptr;
}

} // namespace kelvane::cli
