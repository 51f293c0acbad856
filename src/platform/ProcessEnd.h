// Ending the own process. Callers first close and flush every output they own; the real
// implementation then flushes the standard streams and ends at once without unwinding.
#pragma once

namespace kelvane {

class ProcessEnd {
public:
    virtual ~ProcessEnd() = default;
    [[noreturn]] virtual void terminateSelf(int exitCode) = 0;
};

class RealProcessEnd final : public ProcessEnd {
public:
    [[noreturn]] void terminateSelf(int exitCode) override;
};

} // namespace kelvane
