/*
 * Converts between a disk number and its device path, which is a fixed prefix followed by the
 * number in decimal. Both directions refuse numbers from maxDiskCount up.
 */
#include "platform/DevicePath.h"

#include <charconv>

namespace kelvane {

std::optional<std::string> devicePathForDisk(int diskNumber) {
    if (diskNumber < 0 || diskNumber >= maxDiskCount) {
        return std::nullopt;
    }
    return std::string(devicePathPrefix) + std::to_string(diskNumber);
}

std::optional<int> diskNumberOfDevicePath(std::string_view devicePath) {
    if (!devicePath.starts_with(devicePathPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = devicePath.substr(devicePathPrefix.size());
    // A leading zero is refused, so "07" is not a second spelling of "7"; "0" itself passes.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) {
        return std::nullopt;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character it cannot use, so "1x" parses as 1 but ends early
    // and is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || number >= maxDiskCount) {
        return std::nullopt;
    }
    return number;
}

} // namespace kelvane
