// How a front end pauses or stops a long engine run without killing a thread: the engine calls
// checkpoint() at every batch, window, record and before it opens an output file; while the
// run is paused the call waits, and once a stop is requested it returns false and the engine
// winds down, keeping what it has completed. The disk readers ask it too, between the requests
// of their retry loops.
#pragma once

#include "platform/StopSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelvane {

class RunControl final : public StopSignal {
public:
    // Safe to call from a signal handler: it only stores a lock-free flag.
    void requestStop() noexcept { stopRequested.store(true, std::memory_order_relaxed); }
    bool isStopRequested() const noexcept override {
        return stopRequested.load(std::memory_order_relaxed);
    }

    void pause() {
        std::lock_guard lock(mutex);
        paused = true;
    }
    void resume() {
        {
            std::lock_guard lock(mutex);
            paused = false;
        }
        resumed.notify_all();
    }

    // Waits while paused; false when the run should stop.
    bool checkpoint() {
        std::unique_lock lock(mutex);
        // A stop can arrive from a signal handler, which cannot notify: look again now and then.
        while (paused && !isStopRequested()) {
            resumed.wait_for(lock, std::chrono::milliseconds(100));
        }
        return !isStopRequested();
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> stopRequested{false};
    mutable std::mutex mutex;
    std::condition_variable resumed;
    bool paused = false;
};

} // namespace kelvane
