// Which file stands for disk n. Attached image files, when there are any, are the only disks,
// numbered from 0 in the order given; otherwise the whole block devices of /sys/block, sorted
// by name.
#pragma once

#include "platform/DeviceTransport.h"
#include "platform/ImageLimit.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

class DeviceMap {
public:
    // Images as given on the command line; when none are given, $KELVANE_IMAGES (a
    // ':'-separated list, in which a ':' inside a path is written %3A and a '%' %25); when
    // that is empty too, the block devices.
    static DeviceMap fromImagesOrEnvironment(const std::vector<std::filesystem::path>& images);
    static DeviceMap ofImages(std::vector<std::filesystem::path> images);
    static DeviceMap ofBlockDevices(const std::filesystem::path& sysBlock = "/sys/block",
                                    const std::filesystem::path& devFolder = "/dev");

    bool usesImages() const { return isImageMap; }
    const std::vector<std::filesystem::path>& disks() const { return diskFiles; }
    std::optional<std::filesystem::path> fileForDisk(int diskNumber) const;
    // The image list that helper programs receive in $KELVANE_IMAGES: absolute paths, ':'
    // between them, a ':' or '%' inside a path written %3A or %25.
    std::string imagesEnvironmentValue() const;

private:
    std::vector<std::filesystem::path> diskFiles;
    bool isImageMap = false;
};

// True for the names of whole disks in /sys/block: sd*, vd*, hd*, nvme*n* and mmcblk*,
// without their partitions.
bool isWholeDiskName(std::string_view blockName);

// Reads disks through the files of a device map with open(O_RDONLY) and pread, or through the
// image layer for an image in a container format.
class DeviceFileTransport final : public DeviceTransport {
public:
    explicit DeviceFileTransport(DeviceMap map) : deviceMap(std::move(map)) {}
    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override;

private:
    DeviceMap deviceMap;
};

// Opens one disk file for reading as the media it holds: a raw image or block device as it
// is, a container or split image through the image layer (platform/ImageFormat.h). Nothing,
// with the reason in `failure` when given, when it cannot be opened. An image read short of
// what it says gives its limit in `limit`, when given.
std::unique_ptr<OpenDevice> openDeviceFile(const std::filesystem::path& file,
                                           std::string* failure = nullptr,
                                           std::optional<ImageLimit>* limit = nullptr);
// Reads through a descriptor already open for reading, which it takes over.
std::unique_ptr<OpenDevice> deviceOnDescriptor(int descriptor);

} // namespace kelvane
