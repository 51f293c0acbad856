#include "platform/CachingDeviceTransport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kelvane {

// A few windows, so that a scan that goes back and forth between an index and its messages
// keeps one window at each place; the least recently used one is read again.
class CachingDeviceTransport::ReadAheadDevice final : public OpenDevice {
public:
    static constexpr std::size_t windowCount = 4;

    ReadAheadDevice(std::unique_ptr<OpenDevice> device, std::size_t windowBytes)
        : device(std::move(device)), deviceBytes(this->device->byteSize()) {
        for (Window& window : windows) {
            window.bytes.resize(windowBytes);
        }
    }

    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        ++useClock;
        for (Window& window : windows) {
            if (window.holds(byteOffset, destination.size())) {
                return window.copy(byteOffset, destination, useClock);
            }
        }
        Window& oldest =
            *std::min_element(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
                return a.lastUse < b.lastUse;
            });
        if (fill(oldest, byteOffset, destination.size())) {
            return oldest.copy(byteOffset, destination, useClock);
        }
        return device->readAt(byteOffset, destination);
    }
    std::optional<std::uint64_t> byteSize() override { return deviceBytes; }

private:
    struct Window {
        std::vector<std::byte> bytes;
        std::uint64_t offset = 0;
        std::size_t filled = 0;
        std::uint64_t lastUse = 0;

        bool holds(std::uint64_t byteOffset, std::size_t count) const {
            return byteOffset >= offset && byteOffset - offset <= filled &&
                   count <= filled - (byteOffset - offset);
        }
        bool copy(std::uint64_t byteOffset, std::span<std::byte> destination, std::uint64_t now) {
            std::memcpy(destination.data(), bytes.data() + (byteOffset - offset),
                        destination.size());
            lastUse = now;
            return true;
        }
    };

    // Reads the window from `byteOffset`, no further than the device's end; false (and the
    // window left empty) when it cannot hold the request or the device fails the read.
    bool fill(Window& window, std::uint64_t byteOffset, std::size_t count) {
        window.filled = 0;
        if (!deviceBytes || byteOffset >= *deviceBytes || count > window.bytes.size()) {
            return false;
        }
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(window.bytes.size(), *deviceBytes - byteOffset));
        if (length < count || !device->readAt(byteOffset, std::span(window.bytes.data(), length))) {
            return false;
        }
        window.offset = byteOffset;
        window.filled = length;
        return true;
    }

    std::unique_ptr<OpenDevice> device;
    std::array<Window, windowCount> windows;
    std::optional<std::uint64_t> deviceBytes;
    std::uint64_t useClock = 0;
};

namespace {

// What the caller gets: a handle on the shared device, which stays open after the caller
// drops it.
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
        cachedDevice = std::make_shared<ReadAheadDevice>(std::move(opened), windowBytes);
        cachedPath = devicePath;
    }
    return std::make_unique<SharedDevice>(cachedDevice);
}

} // namespace kelvane
