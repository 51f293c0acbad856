// The geometry of a disk as the drive-geometry request reports it, and where it comes from
// here: block devices answer BLKGETSIZE64 and, when they can, HDIO_GETGEO; image files (and
// devices without a geometry) get 255 heads and 63 sectors per track, with as many cylinders
// as fit in their size, as Windows reports for such media.
#pragma once

#include "platform/DeviceMap.h"

#include <cstdint>
#include <optional>

namespace kelvane {

inline constexpr std::uint32_t defaultTracksPerCylinder = 255;
inline constexpr std::uint32_t defaultSectorsPerTrack = 63;
inline constexpr std::uint32_t geometryBytesPerSector = 512;

struct DriveGeometry {
    std::uint64_t cylinders = 0;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = geometryBytesPerSector;
    // The real size in bytes when the device tells it; the product of the geometry drops the
    // part of the last cylinder that does not fill it.
    std::optional<std::uint64_t> byteSize;
};

// The geometry Windows reports for a disk of this size without a geometry of
// its own: 255 heads, 63 sectors per track, whole cylinders.
DriveGeometry geometryForByteSize(std::uint64_t byteSize);
// Cylinders × heads × sectors per track × bytes per sector, saturating instead of wrapping.
std::uint64_t geometryByteCount(const DriveGeometry& geometry);

class DriveGeometrySource {
public:
    virtual ~DriveGeometrySource() = default;
    // The geometry of disk n, or nothing when the disk is not present or cannot be asked.
    virtual std::optional<DriveGeometry> driveGeometry(int diskNumber) = 0;
};

// Asks the files of a device map. A disk that cannot be opened for lack of permission still
// tells its size (an image through the file system, a block device through /sys/block).
class DeviceMapGeometry final : public DriveGeometrySource {
public:
    explicit DeviceMapGeometry(const DeviceMap& map, std::filesystem::path sysBlock = "/sys/block")
        : deviceMap(map), sysBlock(std::move(sysBlock)) {}
    std::optional<DriveGeometry> driveGeometry(int diskNumber) override;

private:
    const DeviceMap& deviceMap;
    std::filesystem::path sysBlock;
};

} // namespace kelvane
