// In-memory disks for tests: a byte image per device path, a log of every request the
// reader made, and sectors that fail on demand.
#pragma once

#include "platform/BiosSectorLibrary.h"
#include "platform/Clock.h"
#include "platform/DeviceTransport.h"
#include "platform/MessageBox.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvane::test {

struct DeviceRequest {
    std::uint64_t firstSector;
    std::uint32_t sectorCount;
    bool operator==(const DeviceRequest&) const = default;
};

// One disk held in memory. A request that touches a failing sector, or reaches past the end,
// fails as a whole and writes nothing.
class MemoryDisk {
public:
    explicit MemoryDisk(std::uint64_t sectorCount = 0);
    explicit MemoryDisk(std::vector<std::byte> bytes) : bytes(std::move(bytes)) {}

    std::vector<std::byte>& data() { return bytes; }
    std::uint64_t sectorCount() const { return bytes.size() / 512; }
    void failSector(std::uint64_t sector) { failingSectors.insert(sector); }
    // Fills a sector with a byte pattern derived from its number, so reads can be checked.
    void fillWithSectorNumbers();
    // Writes bytes at a byte offset, growing the disk when needed.
    void put(std::uint64_t byteOffset, std::string_view text);
    void put(std::uint64_t byteOffset, const std::vector<std::byte>& data);

    bool read(std::uint64_t byteOffset, std::byte* target, std::size_t byteCount,
              std::vector<DeviceRequest>& log);

    // From now on a run read stops at its first failing sector and says how far it got, rounded
    // down to a unit of `unitSectors` (1: the very sector; 8: a page, as the kernel's buffered
    // reads do); such a request is logged with the sectors it reached. Until then a failed
    // read says nothing of where it failed.
    void tellWhereReadsFail(std::uint32_t unitSectors) { failureUnitSectors = unitSectors; }
    std::optional<std::size_t> readUntilFailure(std::uint64_t byteOffset, std::byte* target,
                                                std::size_t byteCount,
                                                std::vector<DeviceRequest>& log);

private:
    std::vector<std::byte> bytes;
    std::set<std::uint64_t> failingSectors;
    std::uint32_t failureUnitSectors = 0; // 0: a failed read says nothing of where
};

// Device paths to memory disks; records every request in order.
class FakeDeviceTransport final : public DeviceTransport {
public:
    MemoryDisk& addDisk(const std::string& devicePath, MemoryDisk disk);
    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override;

    std::vector<DeviceRequest> requests;
    // Called after each request has been answered, with the requests made so far (a test stops
    // a run there, as a signal would while the request was under way).
    std::function<void(std::size_t requestCount)> afterRequest;
    int openCount = 0;
    // Says that runs may be read from several threads at once; opening and the log take turns.
    bool readsRunsSideBySide = false;
    std::mutex logMutex;

private:
    std::map<std::string, MemoryDisk, std::less<>> disks;
};

// A BIOS library whose load result is chosen by the test and whose reads come from a disk.
class FakeBiosLibrary final : public BiosSectorLibrary {
public:
    LoadResult load(ReadSect32Function& readSect32) override;

    LoadResult result = LoadResult::Loaded;
    MemoryDisk disk;
    int loadCount = 0;
    struct Call {
        std::uint32_t drive;
        std::uint32_t sectorCount;
        std::uint32_t firstSector;
    };
    std::vector<Call> calls;
};

class RecordingMessageBox final : public MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override {
        shown.push_back(std::string(caption) + "|" + std::string(text));
    }
    std::vector<std::string> shown;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalDateTime moment) : moment(moment) {}
    LocalDateTime now() override { return moment; }
    LocalDateTime moment;
};

} // namespace kelvane::test
