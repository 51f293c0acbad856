// The local date and time, behind an interface so that tests can fix the moment.
#pragma once

namespace kelvane {

struct LocalDateTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() = 0;
};

class SystemClock final : public Clock {
public:
    LocalDateTime now() override;
};

} // namespace kelvane
