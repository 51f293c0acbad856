/*
 * Finds the disks present and keeps their geometry in the settings store. discoverDisks picks the
 * 9x or the NT route from the version record. The NT route clears the old entries, then collects
 * by asking the devices or by running WmiProbe; the 9x route probes BIOS drives, stores what
 * GeoProbe answers and then reads the list back from the store. Disk numbers start at 0 on both
 * routes, and the collecting functions can also be reached without a fresh discovery through
 * collectDisks.
 */
#include "disk/DiskDiscovery.h"

#include "disk/DiskInfoKey.h"
#include "disk/GeoProbeAnswer.h"
#include "disk/SectorReader.h"

#include <array>
#include <string>

namespace kelvane {

namespace {

constexpr unsigned win9xPlatformId = 1;
constexpr unsigned ntPlatformId = 2;
constexpr unsigned wmiNtMajorVersion = 5; // 2000, XP and Server 2003 run WmiProbe
constexpr std::string_view unknownValue = "Unknown";

// Removed at the start of NT discovery, in this order; the parent key last.
constexpr std::array<std::string_view, 8> keysClearedByNtDiscovery = {
    cylinderKey,        headKey, mediaTypeKey,     modelKey,
    sectorsPerTrackKey, sizeKey, displayDeviceKey, diskInfoKeyName,
};
constexpr std::array<std::string_view, 6> subkeysCreatedByCollect = {
    cylinderKey, headKey, mediaTypeKey, modelKey, sectorsPerTrackKey, sizeKey,
};

void writeDiskValue(SettingsStore& settings, std::string_view key, int diskNumber,
                    std::string_view text) {
    settings.writeSetting(RootKey::ClassesRoot, key, diskValueName(diskNumber), text);
}

std::filesystem::path helperPath(const DiscoveryServices& services, std::string_view name) {
    return services.helperFolder / name;
}

void recordQueriedDisk(SettingsStore& settings, int diskNumber, const DriveGeometry& geometry) {
    writeDiskValue(settings, diskInfoKeyName, diskNumber, "");
    writeDiskGeometry(settings, diskNumber, geometry);
}

DiscoveryResult collectNt(DiscoveryServices& services) {
    DiscoveryResult result;
    RegistryStore& registry = services.settings.store();
    if (!registry.createKey(RootKey::ClassesRoot, diskInfoKeyName)) {
        return result;
    }
    // The subkeys are made before either method runs, so they exist by the time geometry values
    // are written.
    for (const std::string_view subkey : subkeysCreatedByCollect) {
        if (!registry.createKey(RootKey::ClassesRoot, subkey)) {
            result.status = DiscoveryStatus::StoreUnusable;
            return result;
        }
    }
    if (deviceQueryMode(services.osVersion)) {
        // Numbers are tried without a gap: the first device that does not answer ends the list.
        for (int n = 0; n < discoveryDiskLimit; ++n) {
            const std::optional<DriveGeometry> geometry = services.devices.driveGeometry(n);
            if (!geometry) {
                break;
            }
            recordQueriedDisk(services.settings, n, *geometry);
            result.disks.push_back(n);
        }
        return result;
    }
    const std::filesystem::path wmiProbe = helperPath(services, wmiProbeProgramName);
    if (!services.programs.programExists(wmiProbe)) {
        // A missing helper is told by this flag alone: the status stays Listed and the disk list
        // stays empty.
        result.wmiProbeMissing = true;
        return result;
    }
    services.programs.runAndWait(wmiProbe);
    // The helper is a separate program working on the same key, so the key is checked again before
    // its values are read.
    if (!registry.keyExists(RootKey::ClassesRoot, diskInfoKeyName)) {
        result.status = DiscoveryStatus::StoreUnusable;
        return result;
    }
    // Unlike the device query, this goes through all 26 numbers, so a missing Disk1 does not hide
    // Disk2.
    for (int n = 0; n < discoveryDiskLimit; ++n) {
        if (!services.settings.readSetting(RootKey::ClassesRoot, diskInfoKeyName, diskValueName(n))
                 .empty()) {
            result.disks.push_back(n);
        }
    }
    return result;
}

DiscoveryResult collect9x(DiscoveryServices& services) {
    DiscoveryResult result;
    result.platformKind = PlatformKind::Win9x;
    for (int n = 0; n < discoveryDiskLimit; ++n) {
        // The Cylinder value decides whether a disk is listed; probe9xDrive writes one for each
        // drive it handles, even when GeoProbe left no answer.
        if (!services.settings.readSetting(RootKey::ClassesRoot, cylinderKey, diskValueName(n))
                 .empty()) {
            result.disks.push_back(n);
        }
    }
    return result;
}

void clearDiskInfoKey(DiscoveryServices& services) {
    RegistryStore& registry = services.settings.store();
    for (const std::string_view key : keysClearedByNtDiscovery) {
        if (registry.keyExists(RootKey::ClassesRoot, key)) {
            registry.deleteKey(RootKey::ClassesRoot, key);
        }
    }
    // If the parent key is still there after the deletions, its values Disk0 to Disk25 are removed
    // one by one, so that old entries are not taken for disks found now.
    if (registry.keyExists(RootKey::ClassesRoot, diskInfoKeyName)) {
        for (int n = 0; n < discoveryDiskLimit; ++n) {
            registry.deleteValue(RootKey::ClassesRoot, diskInfoKeyName, diskValueName(n));
        }
    }
}

DiscoveryResult discoverNt(DiscoveryServices& services) {
    clearDiskInfoKey(services);
    if (!services.settings.store().createKey(RootKey::ClassesRoot, diskInfoKeyName)) {
        DiscoveryResult failed;
        failed.status = DiscoveryStatus::StoreUnusable;
        return failed;
    }
    DiscoveryResult result = collectNt(services);
    // An empty list gets one more attempt: WmiProbe is run here and the whole collection is
    // repeated. In device query mode that asks the devices again; otherwise collectNt runs the
    // helper once more itself. A failed status is returned at once, without this second attempt.
    if (result.status == DiscoveryStatus::Listed && result.disks.empty()) {
        services.programs.runAndWait(helperPath(services, wmiProbeProgramName));
        result = collectNt(services);
    }
    return result;
}

// Asks GeoProbe for the geometry of one BIOS drive and records it as disk n.
void probe9xDrive(DiscoveryServices& services, std::uint32_t drive) {
    SettingsStore& settings = services.settings;
    // BIOS drive 128 becomes disk 0 and drive 151 becomes disk 23.
    const int n = static_cast<int>(drive - firstProbedBiosDrive);
    // The value's name here is the bare BIOS number, such as "128", whereas the values below go by
    // diskValueName, "Disk0" for the same drive.
    settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, std::to_string(drive), "");
    // An answer left behind by an earlier run must not pass for this drive's.
    services.geoProbe.deleteAnswer();
    // The request has to be in place before the helper starts, and the helper must have finished
    // before the answer is read. The highest drive number, 151, fits the 8-bit request.
    services.geoProbe.writeRequest(static_cast<std::uint8_t>(drive));
    services.programs.runAndWait(helperPath(services, geoProbeProgramName));
    // With no answer an empty one is parsed instead, so the drive still gets a full set of values.
    const std::vector<std::byte> answer =
        services.geoProbe.readAnswer().value_or(std::vector<std::byte>{});
    writeDiskValue(settings, modelKey, n, unknownValue);
    writeDiskValue(settings, mediaTypeKey, n, unknownValue);
    const GeoProbeGeometry geometry = parseGeoProbeAnswer(answer);
    writeDiskValue(settings, headKey, n, std::to_string(geometry.heads));
    writeDiskValue(settings, sectorsPerTrackKey, n, std::to_string(geometry.sectorsPerTrack));
    writeDiskValue(settings, cylinderKey, n, std::to_string(geometry.cylinders));
    // Widening the first factor makes the whole product 64-bit: 1024 cylinders, 255 heads and 63
    // sectors come to 8422686720 bytes, more than 32 bits can hold.
    const std::uint64_t bytes =
        std::uint64_t{geometry.cylinders} * geometry.heads * geometry.sectorsPerTrack * sectorSize;
    writeDiskValue(settings, sizeKey, n, std::to_string(bytes));
    services.geoProbe.deleteAnswer();
}

DiscoveryResult discover9x(DiscoveryServices& services) {
    ReadSect32Function readSect32;
    const BiosSectorLibrary::LoadResult loaded = services.biosLibrary.load(readSect32);
    // A load that reports success but hands over no function is refused too, since the probe loop
    // calls it. It is reported as ExportMissing, like every failure other than LibraryMissing.
    if (loaded != BiosSectorLibrary::LoadResult::Loaded || !readSect32) {
        DiscoveryResult failed;
        failed.status = DiscoveryStatus::BiosLibraryMissing;
        failed.biosLibrary = loaded == BiosSectorLibrary::LoadResult::LibraryMissing
                                 ? loaded
                                 : BiosSectorLibrary::LoadResult::ExportMissing;
        failed.platformKind = PlatformKind::Win9x;
        return failed;
    }
    std::array<std::byte, sectorSize> sector{};
    for (std::uint32_t drive = firstProbedBiosDrive; drive <= lastProbedBiosDrive; ++drive) {
        // Only the return value matters: nonzero means the drive is there and gets probed. The
        // sector read into the buffer is not looked at.
        if (readSect32(drive, 0, 0, 1, 1, sector.data(), 0, 1) != 0) {
            probe9xDrive(services, drive);
        }
    }
    return collect9x(services);
}

} // namespace

bool deviceQueryMode(const std::optional<OsVersionRecord>& osVersion) {
    if (!osVersion) {
        return false;
    }
    if (osVersion->platformId == win9xPlatformId) {
        return false;
    }
    // Only the pair of platform 2 and major version 5 leads to the helper here; platform 2 with
    // version 4 or 6 gives true.
    return !(osVersion->platformId == ntPlatformId && osVersion->majorVersion == wmiNtMajorVersion);
}

PlatformKind platformKindOf(const std::optional<OsVersionRecord>& osVersion) {
    return platformKindFor(osVersion ? std::optional(osVersion->platformId) : std::nullopt);
}

DiscoveryResult discoverDisks(DiscoveryServices& services) {
    if (platformKindOf(services.osVersion) == PlatformKind::Win9x) {
        return discover9x(services);
    }
    return discoverNt(services);
}

DiscoveryResult collectDisks(DiscoveryServices& services, PlatformKind kind) {
    // The kind comes from the caller, not from the version record. On NT this is more than a
    // lookup: collectNt creates the keys and may run WmiProbe.
    return kind == PlatformKind::Win9x ? collect9x(services) : collectNt(services);
}

} // namespace kelvane
