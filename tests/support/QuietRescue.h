// A rescue observer for tests that do not look at the progress.
#pragma once

#include "rescue/Rescue.h"

namespace kelvane::test {

class QuietRescue final : public RescueObserver {
public:
    void progress(RescuePhase, int) override {}
};

} // namespace kelvane::test
