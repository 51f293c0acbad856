/*
 * Stores and reads back each disk's values as text in the settings store, under the same value
 * name in every key. writeDiskGeometry turns numbers into decimal text, and diskTotalSectors
 * parses them again through decimalValue. Bad text ends as 0 or a clamped number, never as an
 * error.
 */
#include "disk/DiskInfoKey.h"

#include "disk/SectorReader.h"

#include <algorithm>
#include <limits>

namespace kelvane {

namespace {

// A plain cast would turn -1 into the largest 64-bit number and so into an enormous disk.
std::uint64_t nonNegative(std::int64_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

} // namespace

std::string diskValueName(int diskNumber) {
    return "Disk" + std::to_string(diskNumber);
}

std::int64_t decimalValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr std::uint64_t positiveLimit = std::numeric_limits<std::int64_t>::max();
    // The negative side reaches one further, to 9223372036854775808.
    const std::uint64_t limit = negative ? positiveLimit + 1 : positiveLimit;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Tests before multiplying, so nothing wraps. At 922337203685477580 a further 7 still fits
        // the positive limit, while an 8 clamps to it; once clamped, the value stays there through
        // the remaining digits.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative) {
        // The lowest value is returned directly because its magnitude does not fit a signed 64-bit
        // number and could not be negated.
        return magnitude == positiveLimit + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

DiskInfoValues readDiskInfo(SettingsStore& settings, int diskNumber) {
    const std::string name = diskValueName(diskNumber);
    const auto read = [&](std::string_view key) {
        return settings.readSetting(RootKey::ClassesRoot, key, name);
    };
    // The values are matched to the members of DiskInfoValues by position, so both orders must
    // stay the same.
    return {read(cylinderKey), read(headKey),  read(sectorsPerTrackKey),
            read(sizeKey),     read(modelKey), read(mediaTypeKey)};
}

void writeDiskGeometry(SettingsStore& settings, int diskNumber, const DriveGeometry& geometry) {
    const std::string name = diskValueName(diskNumber);
    const auto write = [&](std::string_view key, std::uint64_t value) {
        settings.writeSetting(RootKey::ClassesRoot, key, name, std::to_string(value));
    };
    write(cylinderKey, geometry.cylinders);
    write(headKey, geometry.tracksPerCylinder);
    write(sectorsPerTrackKey, geometry.sectorsPerTrack);
    // The geometry's product leaves out the disk's last partial cylinder.
    write(sizeKey, std::max(geometryByteCount(geometry), geometry.byteSize.value_or(0)));
}

std::uint64_t diskTotalSectors(SettingsStore& settings, int diskNumber) {
    const DiskInfoValues values = readDiskInfo(settings, diskNumber);
    const std::uint64_t geometrySectors =
        saturatingProduct(saturatingProduct(nonNegative(decimalValue(values.cylinders)),
                                            nonNegative(decimalValue(values.heads))),
                          nonNegative(decimalValue(values.sectorsPerTrack)));
    const std::uint64_t sizeSectors = nonNegative(decimalValue(values.sizeBytes)) / sectorSize;
    // For example, 121601 cylinders, 255 heads and 63 sectors give 1953520065 sectors, while a
    // size of 1000204886016 bytes gives 1953525168, which wins.
    return std::max(geometrySectors, sizeSectors);
}

} // namespace kelvane
