// Keeps the last device it opened open and reads it ahead, so that a reader which opens the
// disk for every small request (a scan makes tens of thousands a second, each a system call)
// pays for one open and one large read per read-ahead window. A request is answered from the
// window when the window holds all of it, and fails exactly when it touches a sector the device
// failed; a request that fails leaves its destination as it was. Failed sectors are remembered
// while the device stays open, so a bad sector costs the device at most two attempts however often
// it is asked for. The device is closed when another path is opened or when the transport goes. One
// thread at a time, but for run reads (readRunAt, readRunUntilFailure), which several threads
// may make at once where the device allows it. A window read again sector by sector gives up
// when the watched stop says so: a stopped run does not wait for hundreds of slow requests, and
// the sectors it did not ask are neither kept in the window nor taken for bad.
#pragma once

#include "platform/DeviceTransport.h"

#include <memory>
#include <mutex>
#include <string>

namespace kelvane {

class CachingDeviceTransport final : public DeviceTransport {
public:
    static constexpr std::size_t defaultWindowBytes = std::size_t{256} * 1024;

    explicit CachingDeviceTransport(DeviceTransport& inner,
                                    std::size_t windowBytes = defaultWindowBytes)
        : inner(inner), windowBytes(windowBytes) {}

    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override;
    void watchStop(const StopSignal* stop) override;

    class ReadAheadDevice;

private:
    DeviceTransport& inner;
    std::size_t windowBytes;
    std::mutex openMutex; // a scan's run reads may open from several threads
    std::string cachedPath;
    std::shared_ptr<ReadAheadDevice> cachedDevice;
    const StopSignal* watchedStop = nullptr;
};

} // namespace kelvane
