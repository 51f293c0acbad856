#include "platform/SameDiskCheck.h"

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kelvane {

namespace {

// A loop device over a file on a loop device over a file ... ends here: no real layout is
// this deep, and a table that loops must not hang the check.
constexpr int deepestLayer = 16;

// What a write can reach, each by a key ("dev:sda", "file:2049:131") with words for a message.
using Reach = std::map<std::string, std::string>;

std::string fileKey(const FileIdentity& identity) {
    return "file:" + std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

class ReachFinder {
public:
    explicit ReachFinder(const DeviceTable& table) : table(table) {}

    // Everything a write to the block device `name` changes. `upward` also takes the whole
    // disk of a partition and the device a loop's backing file lies on: a write to a
    // partition is a write to its disk. The disk being read is not widened that way, since
    // writing to its neighbour partition leaves it as it is.
    void addBlock(const std::string& name, bool upward, Reach& reach, int layer = 0) const {
        if (layer > deepestLayer || reach.contains("dev:" + name)) {
            return;
        }
        reach["dev:" + name] = name;
        if (upward) {
            if (const std::optional<std::string> whole = table.wholeDiskOf(name)) {
                addBlock(*whole, upward, reach, layer + 1);
            }
        }
        for (const std::string& beneath : table.devicesBeneath(name)) {
            addBlock(beneath, upward, reach, layer + 1);
        }
        if (const std::optional<std::filesystem::path> backing = table.loopBackingFile(name)) {
            if (const std::optional<FileIdentity> file = table.identify(*backing)) {
                reach[fileKey(*file)] = backing->string();
                if (upward) {
                    addDeviceNumber(file->device, upward, reach, layer + 1);
                }
            }
        }
    }

    void addDeviceNumber(std::uint64_t number, bool upward, Reach& reach, int layer = 0) const {
        if (const std::optional<std::string> name = table.blockName(number)) {
            addBlock(*name, upward, reach, layer);
        }
    }

private:
    const DeviceTable& table;
};

// The folder itself, or the nearest one above it that exists.
std::optional<FileIdentity> nearestExisting(std::filesystem::path folder,
                                            const DeviceTable& table) {
    folder = std::filesystem::absolute(folder).lexically_normal();
    for (;;) {
        if (const std::optional<FileIdentity> identity = table.identify(folder)) {
            return identity;
        }
        if (!folder.has_relative_path()) {
            return std::nullopt;
        }
        folder = folder.parent_path();
    }
}

} // namespace

std::optional<SameDisk> outputOnDiskRead(const std::filesystem::path& outputFolder,
                                         const std::filesystem::path& diskFile,
                                         const DeviceTable& table) {
    const std::optional<FileIdentity> disk = table.identify(diskFile);
    const std::optional<FileIdentity> folder = nearestExisting(outputFolder, table);
    if (!disk || !folder) {
        return std::nullopt;
    }
    const ReachFinder finder(table);
    Reach read;
    if (disk->isBlockDevice) {
        finder.addDeviceNumber(disk->blockDevice, false, read);
    } else {
        read[fileKey(*disk)] = diskFile.string();
    }
    Reach written;
    finder.addDeviceNumber(folder->device, true, written);
    for (const auto& [key, words] : written) {
        if (read.contains(key)) {
            const std::string device = table.blockName(folder->device).value_or("?");
            return SameDisk{device, words};
        }
    }
    return std::nullopt;
}

std::optional<FileIdentity> SystemDeviceTable::identify(const std::filesystem::path& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino), S_ISBLK(status.st_mode),
                        static_cast<std::uint64_t>(status.st_rdev)};
}

std::optional<std::string> SystemDeviceTable::blockName(std::uint64_t deviceNumber) const {
    const std::filesystem::path entry =
        sys / "dev" / "block" /
        (std::to_string(major(deviceNumber)) + ":" + std::to_string(minor(deviceNumber)));
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, error);
    if (error || target.filename().empty()) {
        return std::nullopt; // no block device behind it: tmpfs, overlay, a network share
    }
    return target.filename().string();
}

std::optional<std::string> SystemDeviceTable::wholeDiskOf(const std::string& name) const {
    const std::filesystem::path entry = sys / "class" / "block" / name;
    std::error_code error;
    if (!std::filesystem::exists(entry / "partition", error)) {
        return std::nullopt;
    }
    const std::filesystem::path resolved = std::filesystem::canonical(entry, error);
    if (error) {
        return std::nullopt;
    }
    return resolved.parent_path().filename().string();
}

std::vector<std::string> SystemDeviceTable::devicesBeneath(const std::string& name) const {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator
             entry(sys / "class" / "block" / name / "slaves", error),
         end;
         !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    return names;
}

std::optional<std::filesystem::path>
SystemDeviceTable::loopBackingFile(const std::string& name) const {
    std::ifstream in(sys / "class" / "block" / name / "loop" / "backing_file");
    std::string path;
    if (!std::getline(in, path) || path.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

} // namespace kelvane
