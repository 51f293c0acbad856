// Whether the run a long read serves has been asked to stop. The readers' retry loops ask it
// between device requests, so that a stop is answered within one request even on a disk or
// image where every request is slow; RunControl is the one the front ends set.
#pragma once

namespace kelvane {

class StopSignal {
public:
    // Safe to ask from any thread, at any time.
    virtual bool isStopRequested() const noexcept = 0;

protected:
    ~StopSignal() = default;
};

} // namespace kelvane
