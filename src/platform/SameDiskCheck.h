// Whether an output folder lies on the disk being read. Writing there would land on the free
// space that still holds the deleted files the run is looking for, so the front ends ask this
// before anything is written. The folder's device (its st_dev) is followed to everything a
// write to it reaches: the whole disk a partition belongs to, the devices a mapped or RAID
// device stands on, a loop device's backing file and, in turn, the device that file lies on.
// The disk being read is followed the same way; the two meet when they share any of these.
// The system's view of devices comes through a small table, so tests can build any layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// A file as the system identifies it (st_dev, st_ino); a block device also by what it is
// (st_rdev).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool isBlockDevice = false;
    std::uint64_t blockDevice = 0; // st_rdev, for a block device
};

class DeviceTable {
public:
    virtual ~DeviceTable() = default;
    // The identity of the file at `path` (links followed); nothing when it cannot be looked at.
    virtual std::optional<FileIdentity> identify(const std::filesystem::path& path) const = 0;
    // The block device's kernel name ("sda1", "loop0") for a device number.
    virtual std::optional<std::string> blockName(std::uint64_t deviceNumber) const = 0;
    // The whole disk a partition belongs to ("sda" for "sda1"); nothing for a whole disk.
    virtual std::optional<std::string> wholeDiskOf(const std::string& name) const = 0;
    // The devices a mapped or RAID device is built on.
    virtual std::vector<std::string> devicesBeneath(const std::string& name) const = 0;
    // A loop device's backing file.
    virtual std::optional<std::filesystem::path> loopBackingFile(const std::string& name) const = 0;
};

// The running system's table: stat(2) and /sys.
class SystemDeviceTable final : public DeviceTable {
public:
    explicit SystemDeviceTable(std::filesystem::path sysRoot = "/sys") : sys(std::move(sysRoot)) {}
    std::optional<FileIdentity> identify(const std::filesystem::path& path) const override;
    std::optional<std::string> blockName(std::uint64_t deviceNumber) const override;
    std::optional<std::string> wholeDiskOf(const std::string& name) const override;
    std::vector<std::string> devicesBeneath(const std::string& name) const override;
    std::optional<std::filesystem::path> loopBackingFile(const std::string& name) const override;

private:
    std::filesystem::path sys;
};

// Where the two meet, in words for a message: the device the output folder is on and what of
// the disk being read it reaches ("sda1, on sda").
struct SameDisk {
    std::string outputDevice;
    std::string sharedWith;
};

// Nothing when writing into `outputFolder` cannot change `diskFile` (an image file or a block
// device); otherwise where they meet. A folder that does not exist yet is judged by the
// nearest folder above it that does.
std::optional<SameDisk> outputOnDiskRead(const std::filesystem::path& outputFolder,
                                         const std::filesystem::path& diskFile,
                                         const DeviceTable& table);

} // namespace kelvane
