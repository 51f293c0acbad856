// Disks are named to the engine by their device path, "\\.\PhysicalDrive" followed by the
// disk number in decimal. The transports map that name to what stands for the disk here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::string_view devicePathPrefix = "\\\\.\\PhysicalDrive";
// Disks 0 to 25 can be named; every one of them is read the same way.
inline constexpr int maxDiskCount = 26;

// The device path of a disk number, or nothing for a number outside 0 to 25.
std::optional<std::string> devicePathForDisk(int diskNumber);
// The whole decimal disk number of a device path, or nothing when it names no disk 0 to 25.
std::optional<int> diskNumberOfDevicePath(std::string_view devicePath);

} // namespace kelvane
