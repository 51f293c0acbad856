#include "ui/EngineDiskCatalog.h"

#include "platform/DevicePath.h"

namespace kelvane::ui {

namespace {

constexpr std::uint64_t sectorBytes = 512;

// Lists the disks of the device map with their sizes until discovery and the partition
// reader are wired in.
class DeviceMapCatalog final : public DiskCatalog {
public:
    explicit DeviceMapCatalog(DeviceMap map) : transport(std::move(map)) {}

    std::vector<int> discoverDisks() override {
        std::vector<int> disks;
        const int count = static_cast<int>(transport.map().disks().size());
        for (int disk = 0; disk < count && disk < maxDiskCount; ++disk) {
            disks.push_back(disk);
        }
        return disks;
    }

    std::vector<std::string> diskPropertyRows(int diskNumber) override {
        return {"Physical Disk Number : " + std::to_string(diskNumber),
                "Disk Size  : " + std::to_string(totalSectors(diskNumber) * sectorBytes >> 20) +
                    " MB"};
    }

    std::vector<std::string> readPartitions(int) override { return {}; }

    PartitionDetails partitionDetails(int diskNumber, int, std::string_view modeName) override {
        const std::uint64_t total = totalSectors(diskNumber);
        return {{"Mode : " + std::string(modeName), "Start Sector : 0",
                 "End Sector : " + std::to_string(total)},
                "0",
                std::to_string(total)};
    }

private:
    std::uint64_t totalSectors(int diskNumber) {
        const std::optional<std::string> path = devicePathForDisk(diskNumber);
        const std::unique_ptr<OpenDevice> device = path ? transport.open(*path) : nullptr;
        const std::optional<std::uint64_t> bytes = device ? device->byteSize() : std::nullopt;
        return bytes.value_or(0) / sectorBytes;
    }

    DeviceFileTransport transport;
};

} // namespace

std::unique_ptr<DiskCatalog> makeEngineDiskCatalog(SettingsStore&, DeviceMap deviceMap) {
    return std::make_unique<DeviceMapCatalog>(std::move(deviceMap));
}

} // namespace kelvane::ui
