/*
 * Reads the system clock and breaks it into local calendar fields, shifting tm's 1900-based years
 * and zero-based months.
 */
#include "platform/Clock.h"

#include <ctime>

namespace kelvane {

LocalDateTime SystemClock::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace kelvane
