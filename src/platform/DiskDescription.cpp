/*
 * Describes a disk by first asking the map which file stands for it. An image is described from
 * that file's name alone, while a block device is looked up under the same name in the sysfs
 * folder, and fixed texts fill in what cannot be found.
 */
#include "platform/DiskDescription.h"

#include <fstream>

namespace kelvane {

namespace {

// The first line of a small sysfs file, without the blanks the kernel pads it with.
std::string sysfsText(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::string line;
    std::getline(input, line);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t\r");
    // A file that cannot be read ends here too, with an empty line. "  ab " gives first 2 and last
    // 3, so two characters are kept.
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

} // namespace

DiskDescription describeDisk(const DeviceMap& map, int diskNumber,
                             const std::filesystem::path& sysBlock) {
    const std::optional<std::filesystem::path> file = map.fileForDisk(diskNumber);
    if (!file) {
        return {std::string(unknownModelText), std::string(fixedMediaText)};
    }
    if (map.usesImages()) {
        return {file->filename().string(), std::string(imageMediaText)};
    }
    const std::filesystem::path device = sysBlock / file->filename();
    std::string model = sysfsText(device / "device" / "model");
    if (model.empty()) {
        model = unknownModelText;
    }
    // Anything but exactly "1", an unreadable attribute included, counts as fixed.
    const bool removable = sysfsText(device / "removable") == "1";
    return {model, std::string(removable ? removableMediaText : fixedMediaText)};
}

} // namespace kelvane
