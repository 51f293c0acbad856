// Keeps the last device it opened open, so that a reader which opens the disk for every small
// request (a scan does so tens of thousands of times a second) pays for one open. The device
// is closed when another path is opened or when the transport goes. One thread at a time.
#pragma once

#include "platform/DeviceTransport.h"

#include <memory>
#include <string>

namespace kelvane {

class CachingDeviceTransport final : public DeviceTransport {
public:
    explicit CachingDeviceTransport(DeviceTransport& inner) : inner(inner) {}

    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override;

private:
    DeviceTransport& inner;
    std::string cachedPath;
    std::shared_ptr<OpenDevice> cachedDevice;
};

} // namespace kelvane
