#include "platform/DriveGeometry.h"

#include "platform/ImageFormat.h"

#include <fcntl.h>
#include <fstream>
#include <limits>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

constexpr std::uint64_t sysfsSectorSize = 512; // /sys/block/X/size counts 512-byte units

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

// An open descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(const std::filesystem::path& file)
        : fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

std::optional<std::uint64_t> sysfsByteSize(const std::filesystem::path& sysBlock,
                                           const std::filesystem::path& device) {
    std::ifstream sizeFile(sysBlock / device.filename() / "size");
    std::uint64_t units = 0;
    if (!(sizeFile >> units)) {
        return std::nullopt;
    }
    return saturatingProduct(units, sysfsSectorSize);
}

std::optional<DriveGeometry> blockDeviceGeometry(int fd) {
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return std::nullopt;
    }
    DriveGeometry geometry = geometryForByteSize(bytes);
    hd_geometry reported{};
    // The cylinder field of HDIO_GETGEO is 16 bits wide; only heads and sectors are taken
    // from it, and the cylinders follow from the size.
    if (::ioctl(fd, HDIO_GETGEO, &reported) == 0 && reported.heads != 0 && reported.sectors != 0) {
        geometry.tracksPerCylinder = reported.heads;
        geometry.sectorsPerTrack = reported.sectors;
        geometry.cylinders =
            bytes / (std::uint64_t{reported.heads} * reported.sectors * geometryBytesPerSector);
    }
    return geometry;
}

} // namespace

DriveGeometry geometryForByteSize(std::uint64_t byteSize) {
    DriveGeometry geometry;
    geometry.tracksPerCylinder = defaultTracksPerCylinder;
    geometry.sectorsPerTrack = defaultSectorsPerTrack;
    geometry.cylinders = byteSize / (std::uint64_t{defaultTracksPerCylinder} *
                                     defaultSectorsPerTrack * geometryBytesPerSector);
    geometry.byteSize = byteSize;
    return geometry;
}

std::uint64_t geometryByteCount(const DriveGeometry& geometry) {
    return saturatingProduct(
        saturatingProduct(saturatingProduct(geometry.cylinders, geometry.tracksPerCylinder),
                          geometry.sectorsPerTrack),
        geometry.bytesPerSector);
}

std::optional<DriveGeometry> DeviceMapGeometry::driveGeometry(int diskNumber) {
    const std::optional<std::filesystem::path> file = deviceMap.fileForDisk(diskNumber);
    if (!file) {
        return std::nullopt;
    }
    const Descriptor device(*file);
    if (device.get() < 0) {
        // Without read permission a disk is still present: its size comes from the file
        // system or from /sys/block, and reading it is refused later with a clear reason.
        std::error_code error;
        if (std::filesystem::is_regular_file(*file, error)) {
            const std::uint64_t bytes = std::filesystem::file_size(*file, error);
            return error ? std::nullopt : std::optional(geometryForByteSize(bytes));
        }
        const std::optional<std::uint64_t> bytes = sysfsByteSize(sysBlock, *file);
        return bytes ? std::optional(geometryForByteSize(*bytes)) : std::nullopt;
    }
    struct stat status {};
    if (::fstat(device.get(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
        // A container's disk is the media it holds; one that cannot be opened is still listed,
        // by its file's size, and reading it says why.
        if (detectImageFormat(*file) != ImageFormat::Raw) {
            if (const std::unique_ptr<OpenDevice> media = openDeviceFile(*file)) {
                if (const std::optional<std::uint64_t> bytes = media->byteSize()) {
                    return geometryForByteSize(*bytes);
                }
            }
        }
        return geometryForByteSize(static_cast<std::uint64_t>(status.st_size));
    }
    if (S_ISBLK(status.st_mode)) {
        return blockDeviceGeometry(device.get());
    }
    return std::nullopt;
}

} // namespace kelvane
