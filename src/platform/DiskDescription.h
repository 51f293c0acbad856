// What a disk is, in words: its model and its kind of media. Block devices tell both through
// /sys/block; an attached image is described by its file name and "Image file".
#pragma once

#include "platform/DeviceMap.h"

#include <filesystem>
#include <string>

namespace kelvane {

inline constexpr std::string_view fixedMediaText = "Fixed hard disk media";
inline constexpr std::string_view removableMediaText = "Removable Media";
inline constexpr std::string_view imageMediaText = "Image file";
inline constexpr std::string_view unknownModelText = "Unknown";

struct DiskDescription {
    std::string model;
    std::string mediaType;
};

// The description of disk n of the map (a disk the map does not hold gets "Unknown").
DiskDescription describeDisk(const DeviceMap& map, int diskNumber,
                             const std::filesystem::path& sysBlock = "/sys/block");

} // namespace kelvane
