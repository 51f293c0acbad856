// The rows of a disk's properties list, as the wizard's list and the command line show them.
// Device query shows five rows; the helper's path adds model and media type.
#pragma once

#include "job/SettingsStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// The "Size" value of disk n in whole megabytes (remainder dropped; 0 when missing).
std::int64_t diskSizeMegabytes(SettingsStore& settings, int diskNumber);

// "Physical Disk Number : n", then the geometry rows and "Disk Size  : <MB> MB". Values come
// from the disk information key; a missing value shows as empty text.
std::vector<std::string> diskPropertyRows(SettingsStore& settings, int diskNumber,
                                          bool deviceQuery);

} // namespace kelvane
