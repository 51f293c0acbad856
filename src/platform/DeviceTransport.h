// Reading a disk through its device file: open for reading, read whole byte ranges at 64-bit
// offsets, close when the handle goes. Nothing here ever writes to a disk.
#pragma once

#include "platform/StopSignal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace kelvane {

class OpenDevice {
public:
    virtual ~OpenDevice() = default;
    // Fills all of `destination` from `byteOffset`. A read that fails or comes back short
    // counts as failed (false); the bytes of `destination` are then unspecified.
    virtual bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) = 0;
    // The size of the disk in bytes, when the device can tell.
    virtual std::optional<std::uint64_t> byteSize() = 0;
    // True when a read that fails leaves `destination` as it was, so that a reader may read
    // straight into a buffer whose unread sectors must keep their bytes.
    virtual bool keepsDestinationOnFailure() const { return false; }
    // readAt for a caller that keeps nothing of `destination` when the read fails (it zeroes or
    // reads the run again): a device that keeps destinations may then read straight into it.
    virtual bool readRunAt(std::uint64_t byteOffset, std::span<std::byte> destination) {
        return readAt(byteOffset, destination);
    }
    // readRunAt for a device that can tell where a read failed: the bytes read from
    // `byteOffset` before the first failure, all of `destination` when none failed. The bytes
    // past that count are unspecified. A disk stops a request at its first bad sector, and the
    // kernel's buffered reads hand back what came before it; the count may end a little before
    // the bad sector (at a page's start). A device that can only tell whether the whole read
    // succeeded answers nothing for a read that failed.
    // True when readRunUntilFailure may be called from several threads at once (a file or
    // block device read with pread): a scan then reads two runs at a time.
    virtual bool readsRunsConcurrently() const { return false; }
    virtual std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                           std::span<std::byte> destination) {
        return readRunAt(byteOffset, destination) ? std::optional(destination.size())
                                                  : std::nullopt;
    }
};

class DeviceTransport {
public:
    virtual ~DeviceTransport() = default;
    // Opens the disk named by a device path for reading, or nothing when it is not present.
    virtual std::unique_ptr<OpenDevice> open(std::string_view devicePath) = 0;
    // From now on the transport's own retry loops (a cached window read again sector by sector)
    // give up once `stop` says so; nullptr watches nothing. `stop` must outlive the watch.
    virtual void watchStop(const StopSignal* stop) { static_cast<void>(stop); }
};

} // namespace kelvane
