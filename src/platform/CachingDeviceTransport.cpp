#include "platform/CachingDeviceTransport.h"

namespace kelvane {

namespace {

// What the caller gets: a handle on the shared open device, which stays open after the
// caller drops it.
class SharedDevice final : public OpenDevice {
public:
    explicit SharedDevice(std::shared_ptr<OpenDevice> device) : device(std::move(device)) {}
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        return device->readAt(byteOffset, destination);
    }
    std::optional<std::uint64_t> byteSize() override { return device->byteSize(); }

private:
    std::shared_ptr<OpenDevice> device;
};

} // namespace

std::unique_ptr<OpenDevice> CachingDeviceTransport::open(std::string_view devicePath) {
    if (!cachedDevice || cachedPath != devicePath) {
        cachedDevice.reset();
        std::unique_ptr<OpenDevice> opened = inner.open(devicePath);
        if (!opened) {
            return nullptr; // a device that is not there is asked for again next time
        }
        cachedDevice = std::move(opened);
        cachedPath = devicePath;
    }
    return std::make_unique<SharedDevice>(cachedDevice);
}

} // namespace kelvane
