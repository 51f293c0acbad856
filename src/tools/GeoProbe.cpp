// GeoProbe: answers one geometry request. Reads the BIOS drive number from the request file
// "drvn1" in the install folder (as the settings store $KELVANE_REGISTRY names it, else the
// per-user default) and writes the drive's heads, sectors per track and cylinders to the
// answer file "DP" beside it. Drive 128 + n is disk n of the device map ($KELVANE_IMAGES when
// images are attached). A drive it cannot find gets no answer file.
#include "disk/DiskDiscovery.h"
#include "disk/GeoProbeAnswer.h"
#include "job/InstallFolder.h"
#include "platform/DriveGeometry.h"
#include "platform/GeoProbeExchange.h"
#include "platform/SqliteRegistry.h"

#include <fstream>
#include <limits>

int main() {
    using namespace kelvane;
    // The program lives in a read-only folder; the exchange is the caller's, in its install
    // folder.
    SqliteRegistry registry(defaultRegistryFile(), StoreAccess::ReadOnly);
    SettingsStore settings(registry);
    const std::filesystem::path folder = installFolderOf(settings);
    std::ifstream request(folder / geoProbeRequestFileName, std::ios::binary);
    const int drive = request.get();
    if (drive == std::char_traits<char>::eof() ||
        static_cast<std::uint32_t>(drive) < firstProbedBiosDrive) {
        return 1;
    }
    const DeviceMap map = DeviceMap::fromImagesOrEnvironment({});
    DeviceMapGeometry devices(map);
    const std::optional<DriveGeometry> geometry = devices.driveGeometry(
        static_cast<int>(static_cast<std::uint32_t>(drive) - firstProbedBiosDrive));
    if (!geometry) {
        return 1;
    }
    const auto narrow = [](std::uint64_t value) {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
    };
    const std::vector<std::byte> answer = composeGeoProbeAnswer(
        {geometry->tracksPerCylinder, geometry->sectorsPerTrack, narrow(geometry->cylinders)});
    std::ofstream answerFile(folder / geoProbeAnswerFileName, std::ios::binary | std::ios::trunc);
    answerFile.write(reinterpret_cast<const char*>(answer.data()),
                     static_cast<std::streamsize>(answer.size()));
    return answerFile ? 0 : 1;
}
