// The disk information key: "KV Windows" under the classes root, holding one value per disk
// ("Disk" + n) and six subkeys with that disk's geometry, size, model and media type. Discovery
// and the probe programs write it; the properties list and the partition reader read it back.
// Every value is text; numbers are decimal.
#pragma once

#include "job/SettingsStore.h"
#include "platform/DriveGeometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::string_view diskInfoKeyName = "KV Windows";
inline constexpr std::string_view cylinderKey = "KV Windows\\Cylinder";
inline constexpr std::string_view headKey = "KV Windows\\Head";
inline constexpr std::string_view sectorsPerTrackKey = "KV Windows\\SectorsPerTrack";
inline constexpr std::string_view sizeKey = "KV Windows\\Size";
inline constexpr std::string_view modelKey = "KV Windows\\Model";
inline constexpr std::string_view mediaTypeKey = "KV Windows\\MediaType";
// Only ever removed: nothing of ours writes it.
inline constexpr std::string_view displayDeviceKey = "KV Windows\\DisplayDevice";

// "Disk" followed by the disk number in decimal: the value name of disk n in every key, and
// the disk's label.
std::string diskValueName(int diskNumber);

// A decimal text as the C library's strtoll reads it: leading blanks, an optional sign,
// then digits up to the first other character; no digits give 0. Values past the range of a
// signed 64-bit number are clamped to it.
std::int64_t decimalValue(std::string_view text);

// A disk's values, as stored.
struct DiskInfoValues {
    std::string cylinders;
    std::string heads;
    std::string sectorsPerTrack;
    std::string sizeBytes;
    std::string model;
    std::string mediaType;
};

DiskInfoValues readDiskInfo(SettingsStore& settings, int diskNumber);

// Writes Cylinder, Head, SectorsPerTrack and Size of disk n from a drive geometry. The size is
// the whole disk when the device tells it, else the geometry's product.
void writeDiskGeometry(SettingsStore& settings, int diskNumber, const DriveGeometry& geometry);

// The number of sectors of the whole disk: cylinders × heads × sectors per track, or the size
// in bytes ÷ 512 when the "Size" value tells more (the geometry drops the disk's last partial
// cylinder). 0 when the values are missing.
std::uint64_t diskTotalSectors(SettingsStore& settings, int diskNumber);

} // namespace kelvane
