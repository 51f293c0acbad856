#include "platform/CachingDeviceTransport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace kelvane {

// A few windows, so that a scan that goes back and forth between an index and its messages
// keeps one window at each place; the least recently used one is read again.
//
// A failing drive can take seconds for each attempt at a bad sector, so every sector that
// failed once is remembered for the life of the device: a window that cannot be read whole is
// read again sector by sector (skipping sectors known bad), keeps what it could read and marks
// the rest, and any later request that touches a known bad sector fails at once, without
// asking the device. Each bad sector is thus asked of the device at most twice: once in the
// large read that failed and once on its own.
class CachingDeviceTransport::ReadAheadDevice final : public OpenDevice {
public:
    static constexpr std::size_t windowCount = 4;
    static constexpr std::uint64_t unitBytes = 512; // the sector size the engine reads in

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
                return copyFrom(window, byteOffset, destination);
            }
        }
        Window& oldest =
            *std::min_element(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
                return a.lastUse < b.lastUse;
            });
        if (fill(oldest, byteOffset, destination.size())) {
            return copyFrom(oldest, byteOffset, destination);
        }
        if (touchesBadSector(byteOffset, destination.size()) || isStopped()) {
            return false;
        }
        // Past the windows: read aside, so that a read that fails part way leaves the
        // destination as it was.
        std::vector<std::byte> aside(destination.size());
        const bool read = device->readAt(byteOffset, aside);
        if (!read && destination.size() <= unitBytes) {
            markBad(byteOffset / unitBytes);
        }
        if (read) {
            std::copy(aside.begin(), aside.end(), destination.begin());
        }
        return read;
    }
    // A large run is read straight into the caller's buffer, past the windows: it is read once,
    // and a copy through a window would double its cost. A sector that fails alone is known
    // bad from then on.
    bool readRunAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        if (touchesBadSector(byteOffset, destination.size())) {
            return false;
        }
        const bool read = device->readAt(byteOffset, destination);
        if (!read && destination.size() <= unitBytes) {
            markBad(byteOffset / unitBytes);
        }
        return read;
    }
    // The same, read up to the first failure: a sector known bad is not asked again, the run
    // before it is read and the count ends there.
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        std::span<std::byte> before = destination;
        if (const std::optional<std::uint64_t> bad =
                firstBadSector(byteOffset, destination.size())) {
            before = destination.first(
                static_cast<std::size_t>(std::max(*bad * unitBytes, byteOffset) - byteOffset));
        }
        if (before.empty()) {
            return 0;
        }
        const std::optional<std::size_t> read = device->readRunUntilFailure(byteOffset, before);
        // A lone sector that fails is known bad, whether or not the device says where it failed.
        if (before.size() <= unitBytes && read.value_or(0) < before.size()) {
            markBad(byteOffset / unitBytes);
        }
        return read;
    }
    bool readsRunsConcurrently() const override { return device->readsRunsConcurrently(); }
    std::optional<std::uint64_t> byteSize() override { return deviceBytes; }
    bool keepsDestinationOnFailure() const override { return true; }

    void watchStop(const StopSignal* stop) { watchedStop.store(stop); }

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
    };

    // A request that touches a bad sector fails without touching the destination.
    bool copyFrom(Window& window, std::uint64_t byteOffset, std::span<std::byte> destination) {
        window.lastUse = useClock;
        if (touchesBadSector(byteOffset, destination.size())) {
            return false;
        }
        std::memcpy(destination.data(), window.bytes.data() + (byteOffset - window.offset),
                    destination.size());
        return true;
    }

    void markBad(std::uint64_t sector) {
        const std::lock_guard lock(badSectorsMutex);
        badSectors.insert(sector);
    }

    bool touchesBadSector(std::uint64_t byteOffset, std::size_t count) const {
        return firstBadSector(byteOffset, count).has_value();
    }

    std::optional<std::uint64_t> firstBadSector(std::uint64_t byteOffset, std::size_t count) const {
        const std::lock_guard lock(badSectorsMutex);
        if (badSectors.empty() || count == 0) {
            return std::nullopt;
        }
        const std::uint64_t first = byteOffset / unitBytes;
        const std::uint64_t last = (byteOffset + count - 1) / unitBytes;
        const auto bad = badSectors.lower_bound(first);
        if (bad == badSectors.end() || *bad > last) {
            return std::nullopt;
        }
        return *bad;
    }

    // Reads the window from `byteOffset`, no further than the device's end; false (and the
    // window left empty) when it cannot hold the request or nothing of it can be read.
    bool fill(Window& window, std::uint64_t byteOffset, std::size_t count) {
        window.filled = 0;
        if (!deviceBytes || byteOffset >= *deviceBytes || count > window.bytes.size()) {
            return false;
        }
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(window.bytes.size(), *deviceBytes - byteOffset));
        if (length < count) {
            return false;
        }
        const std::span<std::byte> target(window.bytes.data(), length);
        std::size_t filled = length;
        if (touchesBadSector(byteOffset, length) || !device->readAt(byteOffset, target)) {
            filled = readAroundBadSectors(byteOffset, target);
        }
        window.offset = byteOffset;
        window.filled = filled;
        return filled >= count;
    }

    bool isStopped() const {
        const StopSignal* stop = watchedStop.load();
        return stop != nullptr && stop->isStopRequested();
    }

    // Reads the window sector by sector, asking nothing of a sector known bad and remembering
    // each that fails now; those read as zeros in the window. A stop ends it before the next
    // request: the bytes done, which the window then holds.
    std::size_t readAroundBadSectors(std::uint64_t byteOffset, std::span<std::byte> target) {
        for (std::size_t done = 0; done < target.size();) {
            if (isStopped()) {
                return done;
            }
            const std::uint64_t at = byteOffset + done;
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(unitBytes - at % unitBytes, target.size() - done));
            const std::span<std::byte> part = target.subspan(done, piece);
            if (touchesBadSector(at, part.size()) || !device->readAt(at, part)) {
                markBad(at / unitBytes);
                std::fill(part.begin(), part.end(), std::byte{0});
            }
            done += piece;
        }
        return target.size();
    }

    std::unique_ptr<OpenDevice> device;
    std::array<Window, windowCount> windows;
    std::optional<std::uint64_t> deviceBytes;
    std::uint64_t useClock = 0;
    // Run reads may come from several threads at once (readsRunsConcurrently); the windows
    // are only used by one thread at a time.
    mutable std::mutex badSectorsMutex;
    std::set<std::uint64_t> badSectors; // in units of 512 bytes
    std::atomic<const StopSignal*> watchedStop{nullptr};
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
    bool readRunAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        return device->readRunAt(byteOffset, destination);
    }
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        return device->readRunUntilFailure(byteOffset, destination);
    }
    bool readsRunsConcurrently() const override { return device->readsRunsConcurrently(); }
    std::optional<std::uint64_t> byteSize() override { return device->byteSize(); }
    bool keepsDestinationOnFailure() const override { return device->keepsDestinationOnFailure(); }

private:
    std::shared_ptr<OpenDevice> device;
};

} // namespace

std::unique_ptr<OpenDevice> CachingDeviceTransport::open(std::string_view devicePath) {
    const std::lock_guard lock(openMutex);
    if (!cachedDevice || cachedPath != devicePath) {
        cachedDevice.reset();
        std::unique_ptr<OpenDevice> opened = inner.open(devicePath);
        if (!opened) {
            return nullptr; // a device that is not there is asked for again next time
        }
        cachedDevice = std::make_shared<ReadAheadDevice>(std::move(opened), windowBytes);
        cachedDevice->watchStop(watchedStop);
        cachedPath = devicePath;
    }
    return std::make_unique<SharedDevice>(cachedDevice);
}

void CachingDeviceTransport::watchStop(const StopSignal* stop) {
    const std::lock_guard lock(openMutex);
    watchedStop = stop;
    if (cachedDevice) {
        cachedDevice->watchStop(stop);
    }
}

} // namespace kelvane
