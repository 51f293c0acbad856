#include "cli/InterruptStopsRun.h"

#include <csignal>

namespace kelvane::cli {

namespace {

RunControl* interruptedRun = nullptr;

extern "C" void stopOnInterrupt(int) {
    if (interruptedRun != nullptr) {
        interruptedRun->requestStop(); // only stores a lock-free flag: safe in a handler
    }
}

} // namespace

InterruptStopsRun::InterruptStopsRun(RunControl& control) {
    interruptedRun = &control;
    previous = std::signal(SIGINT, stopOnInterrupt);
}

InterruptStopsRun::~InterruptStopsRun() {
    std::signal(SIGINT, previous);
    interruptedRun = nullptr;
}

} // namespace kelvane::cli
