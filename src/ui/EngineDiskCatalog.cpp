/*
 * Connects the wizard's disk questions to the disk engine. Discovery finds the disks and the
 * platform kind, reading a partition table stores a layout per disk, and the partition details are
 * then answered from that stored layout. Searching and rescuing use none of the layouts: they open
 * the disk again through the device map and work on the range in the job. A disk that cannot be
 * opened gives empty results, and where its file is known to be unreadable a property row gives
 * the reason.
 */
#include "ui/EngineDiskCatalog.h"

#include "disk/DiskDiscovery.h"
#include "disk/DiskInfoKey.h"
#include "disk/DiskOpenTexts.h"
#include "disk/DiskProperties.h"
#include "disk/DiskReaderChain.h"
#include "disk/PartitionProperties.h"
#include "disk/PartitionTable.h"
#include "job/InstallFolder.h"
#include "platform/DeviceAccess.h"
#include "platform/DriveGeometry.h"
#include "platform/GeoProbeExchange.h"
#include "platform/ImageFormat.h"
#include "platform/OsVersion.h"
#include "platform/ProgramRunner.h"
#include "raw/RawSearch.h"

namespace kelvane::ui {

namespace {

// Opens the disk; on the 9x path a missing sector library is said in its box, as a read
// without it would.
OpenedDisk openDiskShowingLibraryBox(const DeviceMap& deviceMap, int diskNumber, PlatformKind kind,
                                     BiosSectorLibrary& biosLibrary, MessageBox& messages) {
    OpenedDisk disk = openDisk(deviceMap, diskNumber, kind, biosLibrary);
    if (disk.state == DiskOpenState::SectorLibraryMissing ||
        disk.state == DiskOpenState::SectorExportMissing) {
        messages.showError(diskReadBoxCaption, diskOpenProblemText(disk));
    }
    // The disk is returned in whatever state it has, so callers must ask isOpen() before they
    // touch its chain.
    return disk;
}

// Calls build on each other: discoverDisks sets the platform kind that later disk opens use, and
// readPartitions fills the layout that partitionDetails reads. The settings and the message box
// are held by reference and must outlive the catalog.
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
        // The helper programs get the device map's images and the registry file through their
        // environment, so they look at the same disks and write to the same store as this process.
        PosixProgramRunner programs({{"KELVANE_IMAGES", deviceMap.imagesEnvironmentValue()},
                                     {"KELVANE_REGISTRY", registryFile.string()}});
        FolderGeoProbeExchange geoProbe(installFolder);
        DiscoveryServices services{settings, devices,      biosLibrary,       programs,
                                   geoProbe, helperFolder, currentOsVersion()};
        const DiscoveryResult result = kelvane::discoverDisks(services);
        // Kept before the status is examined, so the platform kind is updated even when no disk
        // gets listed.
        platformKind = result.platformKind;
        if (result.status == DiscoveryStatus::BiosLibraryMissing) {
            messages.showError(discoveryBoxCaption, sectorLibraryProblemText(result.biosLibrary));
        }
        // A store that cannot take the disk information lists no disk; the wizard stays usable
        // for the repair modes.
        return result.status == DiscoveryStatus::Listed ? result.disks : std::vector<int>();
    }

    std::vector<std::string> diskPropertyRows(int diskNumber) override {
        // The qualified name is needed: without it the call would find this class's own method of
        // that name.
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
        const OpenedDisk disk =
            openDiskShowingLibraryBox(deviceMap, diskNumber, platformKind, biosLibrary, messages);
        if (!disk.isOpen()) {
            // Nothing to list: the disk's rows say why it cannot be read.
            layouts[diskNumber] = DiskLayout{diskTotalSectors(settings, diskNumber), {}, {}};
            return labels;
        }
        const DiskLayout& layout =
            kelvane::readPartitions(layouts, disk.chain->sectors(), settings, diskNumber, 0);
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
        // The number was checked above because it is used as an index here. No table is read at
        // this point: the answer is as old as the last readPartitions for this disk.
        const DiskLayout& layout = layouts[diskNumber];
        // With three partitions the indexes 0 to 2 pass, and so does completeDiskIndex (-1); 3 or
        // -2 gives empty details. Negative values are ruled out before the cast, which would turn
        // them into huge numbers.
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
        // Just the complete disk gets the problem row, since a partition's rows can be asked for
        // only after its table was read.
        if (partitionIndex == completeDiskIndex) {
            addReadProblemRow(properties.rows, diskNumber);
        }
        return {std::move(properties.rows), std::move(properties.startField),
                std::move(properties.endField)};
    }

    SearchResult searchDisk(RecoveryJob& job, SearchObserver& observer,
                            RunControl& control) override {
        // Opens the disk for itself with a sector library of its own, so the worker thread uses
        // neither the layouts nor the library member.
        return searchImageOrDevice(deviceMap, platformKind, job, observer, control, messages);
    }

    std::optional<RescueResult> rescueDisk(const RecoveryJob& job, RescueObserver& observer,
                                           RunControl& control) override {
        return rescueImageOrDevice(deviceMap, platformKind, job, observer, control, messages);
    }

    std::optional<std::filesystem::path> fileForDisk(int diskNumber) override {
        return deviceMap.fileForDisk(diskNumber);
    }

private:
    // A disk that cannot be read has no partitions to show: the row says why.
    void addReadProblemRow(std::vector<std::string>& rows, int diskNumber) const {
        // At most one row is added. The file itself is tested first; only when that finds no
        // problem and the format is not raw is the image opened as a trial. A disk number without
        // a file in the map adds nothing.
        if (const auto file = deviceMap.fileForDisk(diskNumber)) {
            if (const std::optional<std::string> problem = diskReadProblem(*file)) {
                rows.push_back("Cannot Be Read   : " + *problem);
            } else if (detectImageFormat(*file) != ImageFormat::Raw) {
                // The file opens, but the image inside it may not: the image layer says why.
                std::string failure;
                if (!openDeviceFile(*file, &failure)) {
                    rows.push_back("Cannot Be Read   : " + failure);
                }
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
    // Assumed until discoverDisks has run.
    PlatformKind platformKind = PlatformKind::NT;
    // Indexed by disk number; an entry is renewed by readPartitions.
    DiskLayouts layouts;
};

} // namespace

// Opens the job's disk for the length of one search and picks the search by the job's
// contactsMode. An empty result can mean that the disk did not open as well as that nothing was
// found.
SearchResult searchImageOrDevice(const DeviceMap& deviceMap, PlatformKind platformKind,
                                 RecoveryJob& job, SearchObserver& observer, RunControl& control,
                                 MessageBox& messages) {
    MissingBiosSectorLibrary bios;
    const OpenedDisk disk =
        openDiskShowingLibraryBox(deviceMap, job.diskNumber, platformKind, bios, messages);
    if (!disk.isOpen()) {
        return {}; // nothing could be read, so nothing was found
    }
    RawSearchContext search{job, disk.chain->sectors(), observer, control};
    // Has to be set before either search starts, as both get the job with its start sector.
    job.searchStartSector = job.range.firstSector;
    return job.contactsMode ? searchAddressBooks(search) : searchMailIndex(search);
}

// An empty optional says that the disk could not be opened, which differs from a rescue that ran
// and found nothing. The second chain is optional: if it does not open, the rescue still runs and
// the request carries a null pointer in its place.
std::optional<RescueResult> rescueImageOrDevice(const DeviceMap& deviceMap,
                                                PlatformKind platformKind, const RecoveryJob& job,
                                                RescueObserver& observer, RunControl& control,
                                                MessageBox& messages) {
    MissingBiosSectorLibrary bios;
    const OpenedDisk disk =
        openDiskShowingLibraryBox(deviceMap, job.diskNumber, platformKind, bios, messages);
    if (!disk.isOpen()) {
        return std::nullopt;
    }
    // The file systems and then the address-book search read through a chain of their own,
    // beside the mail search.
    MissingBiosSectorLibrary secondBios;
    // Uses plain openDisk, so a missing sector library is not reported in a second box. Both disks
    // are locals that stay alive until the rescue returns, which the pointer in the request relies
    // on.
    const OpenedDisk second = openDisk(deviceMap, job.diskNumber, platformKind, secondBios);
    const RescueRequest request{job.diskNumber, job.partitionLabel, job.range, job.savePath,
                                second.isOpen() ? &second.chain->sectors() : nullptr};
    return kelvane::rescueDisk(request, disk.chain->sectors(), observer, &control);
}

std::unique_ptr<DiskCatalog> makeEngineDiskCatalog(SettingsStore& settings, DeviceMap deviceMap,
                                                   std::filesystem::path registryFile,
                                                   MessageBox& messages,
                                                   std::filesystem::path helperFolder) {
    return std::make_unique<EngineDiskCatalog>(
        settings, std::move(deviceMap), std::move(registryFile), messages, std::move(helperFolder));
}

} // namespace kelvane::ui
