/*
 * Formats the stored information about one disk as label and value rows, with the size converted
 * from a decimal byte count to megabytes. Nothing here reads the disk itself.
 */
#include "disk/DiskProperties.h"

#include "disk/DiskInfoKey.h"

namespace kelvane {

namespace {

constexpr std::int64_t bytesPerMegabyte = 1048576;

} // namespace

std::int64_t diskSizeMegabytes(SettingsStore& settings, int diskNumber) {
    // Integer division drops the remainder: 10000000 bytes give 9 MB.
    return decimalValue(readDiskInfo(settings, diskNumber).sizeBytes) / bytesPerMegabyte;
}

std::vector<std::string> diskPropertyRows(SettingsStore& settings, int diskNumber,
                                          bool deviceQuery) {
    const DiskInfoValues values = readDiskInfo(settings, diskNumber);
    std::vector<std::string> rows;
    rows.push_back("Physical Disk Number : " + std::to_string(diskNumber));
    if (!deviceQuery) {
        rows.push_back("Model   : " + values.model);
        rows.push_back("Media Type   : " + values.mediaType);
    }
    rows.push_back("Cylinder   : " + values.cylinders);
    rows.push_back("Head   : " + values.heads);
    rows.push_back("Sectors Per Track   : " + values.sectorsPerTrack);
    // The size row reads the disk's information a second time instead of using the values fetched
    // above.
    rows.push_back("Disk Size  : " + std::to_string(diskSizeMegabytes(settings, diskNumber)) +
                   " MB");
    return rows;
}

} // namespace kelvane
