// WmiProbe: lists the disks of the device map in the disk information key. For each disk
// present it writes a non-empty "KV Windows" value "Disk" + n (the disk's device path) and the
// disk's cylinders, heads, sectors per track, size, model and media type. Started with one empty
// argument; $KELVANE_IMAGES names the disks when images are attached and $KELVANE_REGISTRY the
// settings store, as for the program that started it.
#include "disk/DiskDiscovery.h"
#include "disk/DiskInfoKey.h"
#include "platform/DevicePath.h"
#include "platform/DiskDescription.h"
#include "platform/DriveGeometry.h"
#include "platform/SqliteRegistry.h"

#include <algorithm>

int main() {
    using namespace kelvane;
    SqliteRegistry registry(defaultRegistryFile());
    SettingsStore settings(registry);
    const DeviceMap map = DeviceMap::fromImagesOrEnvironment({});
    DeviceMapGeometry devices(map);
    const int diskCount = std::min(static_cast<int>(map.disks().size()), discoveryDiskLimit);
    for (int n = 0; n < diskCount; ++n) {
        const std::optional<DriveGeometry> geometry = devices.driveGeometry(n);
        if (!geometry) {
            continue; // an image that is gone, a device that vanished
        }
        const std::string name = diskValueName(n);
        const DiskDescription description = describeDisk(map, n);
        // Any non-empty text marks the disk as present; the device path is short whatever
        // the image's path, so it always fits a setting.
        settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, name,
                              devicePathForDisk(n).value_or(name));
        writeDiskGeometry(settings, n, *geometry);
        settings.writeSetting(RootKey::ClassesRoot, modelKey, name, description.model);
        settings.writeSetting(RootKey::ClassesRoot, mediaTypeKey, name, description.mediaType);
    }
    return 0;
}
