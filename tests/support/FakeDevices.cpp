/*
 * Stands in for disks and the BIOS sector library with bytes held in memory. Opening a path gives
 * a device that reads from the transport's own disk, logs the request and then calls the test's
 * hook. Failing sectors either refuse a whole read or cut it short, depending on the failure unit.
 * The BIOS fake reads its own disk through the same code but keeps a separate call log.
 */
#include "support/FakeDevices.h"

#include <algorithm>
#include <cstring>

namespace kelvane::test {

MemoryDisk::MemoryDisk(std::uint64_t sectorCount) : bytes(sectorCount * 512) {
}

void MemoryDisk::fillWithSectorNumbers() {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t sector = i / 512;
        // Neighbouring sectors differ, so a read from the wrong place shows: sector 3 starts at
        // 21, and its byte 5 is 26. The pattern repeats after 256 sectors.
        bytes[i] = static_cast<std::byte>((sector * 7 + i % 512) & 0xFF);
    }
}

void MemoryDisk::put(std::uint64_t byteOffset, std::string_view text) {
    // Writing past the end makes the disk larger, possibly to a size that is not a whole number of
    // sectors.
    if (bytes.size() < byteOffset + text.size()) {
        bytes.resize(byteOffset + text.size());
    }
    std::memcpy(bytes.data() + byteOffset, text.data(), text.size());
}

void MemoryDisk::put(std::uint64_t byteOffset, const std::vector<std::byte>& data) {
    put(byteOffset, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool MemoryDisk::read(std::uint64_t byteOffset, std::byte* target, std::size_t byteCount,
                      std::vector<DeviceRequest>& log) {
    // Logged before any check, so refused reads are in the log too. A part sector counts as one:
    // 513 bytes are logged as 2 sectors.
    log.push_back({byteOffset / 512, static_cast<std::uint32_t>((byteCount + 511) / 512)});
    // Compares by subtracting, since the sum of offset and count could wrap around.
    if (byteOffset > bytes.size() || byteCount > bytes.size() - byteOffset) {
        return false;
    }
    for (std::uint64_t sector = byteOffset / 512; sector * 512 < byteOffset + byteCount; ++sector) {
        // One failing sector refuses the whole read, and the target stays untouched.
        if (failingSectors.contains(sector)) {
            return false;
        }
    }
    std::memcpy(target, bytes.data() + byteOffset, byteCount);
    return true;
}

std::optional<std::size_t> MemoryDisk::readUntilFailure(std::uint64_t byteOffset, std::byte* target,
                                                        std::size_t byteCount,
                                                        std::vector<DeviceRequest>& log) {
    // Without a failure unit there is no partial result: the run is read whole or not at all.
    if (failureUnitSectors == 0) {
        return read(byteOffset, target, byteCount, log) ? std::optional(byteCount) : std::nullopt;
    }
    // A disk reads a request in order and stops at its first failing sector: the log names
    // the sectors the request reached.
    std::uint64_t end = std::min<std::uint64_t>(byteOffset + byteCount, bytes.size());
    const auto failing = failingSectors.lower_bound(byteOffset / 512);
    const bool fails = failing != failingSectors.end() && *failing * 512 < end;
    const std::uint64_t reached = fails ? *failing + 1 : (end + 511) / 512;
    log.push_back({byteOffset / 512, static_cast<std::uint32_t>(reached - byteOffset / 512)});
    if (fails) {
        // Data is delivered only up to the start of the unit holding the failing sector. With
        // units of 8, a read from sector 0 that fails at 21 logs 22 sectors but returns 16, or
        // 8192 bytes. A read starting at sector 18 would begin inside that unit, so the end is
        // held at its own start.
        const std::uint64_t unitStart = *failing / failureUnitSectors * failureUnitSectors * 512;
        end = std::max(unitStart, byteOffset);
    }
    // Zero bytes is an answer of its own, distinct from the empty result of a refused read.
    if (end <= byteOffset) {
        return 0;
    }
    std::memcpy(target, bytes.data() + byteOffset, end - byteOffset);
    return static_cast<std::size_t>(end - byteOffset);
}

namespace {

// Holds references to the disk and the transport, so both must outlive it.
class FakeOpenDevice final : public OpenDevice {
public:
    FakeOpenDevice(MemoryDisk& disk, FakeDeviceTransport& transport)
        : disk(disk), transport(transport) {}
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        // Held through the read and the hook, so requests are served one at a time and the log
        // stays in step, even when runs are read side by side.
        const std::lock_guard lock(transport.logMutex);
        const bool read =
            disk.read(byteOffset, destination.data(), destination.size(), transport.requests);
        answered();
        return read;
    }
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        const std::lock_guard lock(transport.logMutex);
        const std::optional<std::size_t> read = disk.readUntilFailure(
            byteOffset, destination.data(), destination.size(), transport.requests);
        answered();
        return read;
    }
    bool readsRunsConcurrently() const override { return transport.readsRunsSideBySide; }
    std::optional<std::uint64_t> byteSize() override { return disk.data().size(); }

private:
    void answered() {
        // The count includes the request just answered, whether it succeeded or failed, so a hook
        // can act after the nth one.
        if (transport.afterRequest) {
            transport.afterRequest(transport.requests.size());
        }
    }

    MemoryDisk& disk;
    FakeDeviceTransport& transport;
};

} // namespace

MemoryDisk& FakeDeviceTransport::addDisk(const std::string& devicePath, MemoryDisk disk) {
    // Adding a path again replaces the disk's contents in place, which devices already open on it
    // then see.
    return disks.insert_or_assign(devicePath, std::move(disk)).first->second;
}

std::unique_ptr<OpenDevice> FakeDeviceTransport::open(std::string_view devicePath) {
    const std::lock_guard lock(logMutex); // runs read side by side open from several threads
    // Counts attempts, including those for a path with no disk.
    ++openCount;
    const auto found = disks.find(devicePath);
    if (found == disks.end()) {
        return nullptr;
    }
    return std::make_unique<FakeOpenDevice>(found->second, *this);
}

BiosSectorLibrary::LoadResult FakeBiosLibrary::load(ReadSect32Function& readSect32) {
    ++loadCount;
    if (result == LoadResult::Loaded) {
        // The function captures this object, so it must not be called after the library is gone.
        // On any other result `readSect32` is left as it was.
        readSect32 = [this](std::uint32_t drive, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t sectorCount, std::byte* destination,
                            std::uint32_t firstSector, std::uint32_t) -> std::uint32_t {
            calls.push_back({drive, sectorCount, firstSector});
            std::vector<DeviceRequest> ignored;
            // Widened first: sector 8388608 times 512 is 4294967296, which no longer fits in 32
            // bits. The drive is recorded but does not choose the disk.
            return disk.read(std::uint64_t{firstSector} * 512, destination,
                             std::size_t{sectorCount} * 512, ignored)
                       ? 1U
                       : 0U;
        };
    }
    return result;
}

} // namespace kelvane::test
