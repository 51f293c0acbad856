// Which disks are present and what their geometry is. The answers go into the disk
// information key, where the properties list and the partition reader find them.
//
// The method depends on the platform being imitated: the 9x family probes BIOS drives 128 to
// 151 through the sector library and asks the GeoProbe helper for each drive's geometry; the
// NT family either asks each device for its geometry (device query) or runs the WmiProbe
// helper, which writes the values itself. Without a version record (as on Linux) the platform
// is NT and the helper is used.
#pragma once

#include "disk/PlatformKind.h"
#include "job/SettingsStore.h"
#include "platform/BiosSectorLibrary.h"
#include "platform/DriveGeometry.h"
#include "platform/GeoProbeExchange.h"
#include "platform/OsVersion.h"
#include "platform/ProgramRunner.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace kelvane {

inline constexpr std::string_view wmiProbeProgramName = "WmiProbe";
inline constexpr std::string_view geoProbeProgramName = "GeoProbe";
// Device numbers tried on the NT family, and BIOS drives probed on the 9x family.
inline constexpr int discoveryDiskLimit = 26;
inline constexpr std::uint32_t firstProbedBiosDrive = 128;
inline constexpr std::uint32_t lastProbedBiosDrive = 151;

// Everything discovery works through.
struct DiscoveryServices {
    SettingsStore& settings;
    DriveGeometrySource& devices; // the drive-geometry request of the device query
    BiosSectorLibrary& biosLibrary;
    ProgramRunner& programs;
    GeoProbeExchange& geoProbe;
    std::filesystem::path helperFolder; // where the helper programs are
    std::optional<OsVersionRecord> osVersion;
};

enum class DiscoveryStatus {
    Listed,
    // The disk information key or one of its subkeys could not be created, or could not be
    // opened after WmiProbe ran. The wizard ends the program here without a message.
    StoreUnusable,
    // The 9x sector library or its export is missing (biosLibrary says which); the front end
    // shows the "TEST" box.
    BiosLibraryMissing,
};

struct DiscoveryResult {
    DiscoveryStatus status = DiscoveryStatus::Listed;
    PlatformKind platformKind = PlatformKind::NT;
    std::vector<int> disks; // ascending disk numbers, in the order the tree adds them
    bool wmiProbeMissing = false;
    BiosSectorLibrary::LoadResult biosLibrary = BiosSectorLibrary::LoadResult::Loaded;
};

// The caption of the box that says discovery found no sector library.
inline constexpr std::string_view discoveryBoxCaption = "TEST";

// True when the NT family asks the devices directly: NT versions up to 4 and from 6 on, and
// unknown platforms. False for the 9x family, NT 5.x, and without a version record.
bool deviceQueryMode(const std::optional<OsVersionRecord>& osVersion);

// The platform the version record names: the 9x family reads through the BIOS sector
// library, everything else (and no record, as on Linux) through the device files.
PlatformKind platformKindOf(const std::optional<OsVersionRecord>& osVersion);

// Refreshes the disk information key and lists the disks present.
DiscoveryResult discoverDisks(DiscoveryServices& services);

// Lists the disks the key (or the device query) shows, without clearing anything first.
DiscoveryResult collectDisks(DiscoveryServices& services, PlatformKind kind);

} // namespace kelvane
