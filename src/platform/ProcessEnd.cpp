/*
 * Flushes the C++ and C streams itself, because _exit() skips the usual exit-time flushing.
 */
#include "platform/ProcessEnd.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kelvane {

void RealProcessEnd::terminateSelf(int exitCode) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace kelvane
