#include "ui/EngineDiskCatalog.h"

#include "disk/DiskDiscovery.h"
#include "disk/DiskProperties.h"
#include "disk/PartitionProperties.h"
#include "disk/PartitionTable.h"
#include "job/InstallFolder.h"
#include "platform/CachingDeviceTransport.h"
#include "platform/DeviceAccess.h"
#include "platform/DriveGeometry.h"
#include "platform/GeoProbeExchange.h"
#include "platform/OsVersion.h"
#include "platform/ProgramRunner.h"
#include "raw/RawSearch.h"

namespace kelvane::ui {

namespace {

class EngineDiskCatalog final : public DiskCatalog {
public:
    EngineDiskCatalog(SettingsStore& settings, DeviceMap deviceMap,
                      std::filesystem::path registryFile, MessageBox& messages,
                      std::filesystem::path helperFolder)
        : settings(settings), deviceMap(std::move(deviceMap)),
          registryFile(std::move(registryFile)), messages(messages),
          helperFolder(std::move(helperFolder)) {}

    std::vector<int> discoverDisks() override {
        const std::filesystem::path installFolder = installFolderOf(settings);
        prepareInstallFolder(installFolder); // the GeoProbe exchange lives there
        DeviceMapGeometry devices(deviceMap);
        PosixProgramRunner programs({{"KELVANE_IMAGES", deviceMap.imagesEnvironmentValue()},
                                     {"KELVANE_REGISTRY", registryFile.string()}});
        FolderGeoProbeExchange geoProbe(installFolder);
        DiscoveryServices services{settings, devices,  biosLibrary,  programs,
                                   geoProbe, messages, helperFolder, currentOsVersion()};
        const DiscoveryResult result = kelvane::discoverDisks(services);
        platformKind = result.platformKind;
        // A store that cannot take the disk information lists no disk; the wizard stays usable
        // for the repair modes.
        return result.status == DiscoveryStatus::Listed ? result.disks : std::vector<int>();
    }

    std::vector<std::string> diskPropertyRows(int diskNumber) override {
        std::vector<std::string> rows =
            kelvane::diskPropertyRows(settings, diskNumber, deviceQueryMode(currentOsVersion()));
        addReadProblemRow(rows, diskNumber);
        return rows;
    }

    std::vector<std::string> readPartitions(int diskNumber) override {
        std::vector<std::string> labels;
        if (!isDiskNumber(diskNumber)) {
            return labels;
        }
        DeviceFileTransport transport(deviceMap);
        SectorReader reader(platformKind, transport, biosLibrary, messages);
        const DiskLayout& layout =
            kelvane::readPartitions(layouts, reader, settings, diskNumber, 0);
        for (const PartitionRecord& partition : layout.partitions) {
            labels.push_back(partition.label);
        }
        return labels;
    }

    PartitionDetails partitionDetails(int diskNumber, int partitionIndex,
                                      std::string_view modeName) override {
        if (!isDiskNumber(diskNumber)) {
            return {};
        }
        const DiskLayout& layout = layouts[diskNumber];
        if (partitionIndex != completeDiskIndex &&
            (partitionIndex < 0 ||
             static_cast<std::size_t>(partitionIndex) >= layout.partitions.size())) {
            return {};
        }
        PartitionProperties properties =
            partitionIndex == completeDiskIndex
                ? completeDiskProperties(layout, modeName)
                : partitionProperties(layout, diskNumber, static_cast<std::size_t>(partitionIndex),
                                      modeName);
        if (partitionIndex == completeDiskIndex) {
            addReadProblemRow(properties.rows, diskNumber);
        }
        return {std::move(properties.rows), std::move(properties.startField),
                std::move(properties.endField)};
    }

    SearchResult searchDisk(RecoveryJob& job, SearchObserver& observer,
                            RunControl& control) override {
        return searchImageOrDevice(deviceMap, platformKind, job, observer, control, messages);
    }

    std::optional<std::filesystem::path> fileForDisk(int diskNumber) override {
        return deviceMap.fileForDisk(diskNumber);
    }

private:
    // A disk that cannot be read has no partitions to show: the row says why.
    void addReadProblemRow(std::vector<std::string>& rows, int diskNumber) const {
        if (const auto file = deviceMap.fileForDisk(diskNumber)) {
            if (const std::optional<std::string> problem = diskReadProblem(*file)) {
                rows.push_back("Cannot Be Read   : " + *problem);
            }
        }
    }

    static bool isDiskNumber(int diskNumber) {
        return diskNumber >= 0 && diskNumber < maxDiskCount;
    }

    SettingsStore& settings;
    DeviceMap deviceMap;
    std::filesystem::path registryFile;
    MessageBox& messages;
    std::filesystem::path helperFolder;
    MissingBiosSectorLibrary biosLibrary;
    PlatformKind platformKind = PlatformKind::NT;
    DiskLayouts layouts;
};

} // namespace

SearchResult searchImageOrDevice(const DeviceMap& deviceMap, PlatformKind platformKind,
                                 RecoveryJob& job, SearchObserver& observer, RunControl& control,
                                 MessageBox& messages) {
    DeviceFileTransport files(deviceMap);
    CachingDeviceTransport devices(files); // one open and large reads for the many small ones
    MissingBiosSectorLibrary bios;
    SectorReader reader(platformKind, devices, bios, messages);
    RawSearchContext search{job, reader, observer, control};
    job.searchStartSector = job.range.firstSector;
    return job.contactsMode ? searchAddressBooks(search) : searchMailIndex(search);
}

std::unique_ptr<DiskCatalog> makeEngineDiskCatalog(SettingsStore& settings, DeviceMap deviceMap,
                                                   std::filesystem::path registryFile,
                                                   MessageBox& messages,
                                                   std::filesystem::path helperFolder) {
    return std::make_unique<EngineDiskCatalog>(
        settings, std::move(deviceMap), std::move(registryFile), messages, std::move(helperFolder));
}

} // namespace kelvane::ui
