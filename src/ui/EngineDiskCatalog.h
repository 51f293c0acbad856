// The disk catalog of the running wizard: disk discovery (with the probe helpers installed
// with the program), the disk information rows, and the partition reader over the device map.
#pragma once

#include "disk/PlatformKind.h"
#include "job/SettingsStore.h"
#include "platform/DeviceMap.h"
#include "platform/InstallLocations.h"
#include "platform/MessageBox.h"
#include "ui/DiskCatalog.h"

#include <filesystem>
#include <memory>

namespace kelvane::ui {

// The job's raw search over the disks of `deviceMap`, as the wizard runs it.
SearchResult searchImageOrDevice(const DeviceMap& deviceMap, PlatformKind platformKind,
                                 RecoveryJob& job, SearchObserver& observer, RunControl& control,
                                 MessageBox& messages);

// Everything on the job's disk and range, found into its save folder, as the wizard runs it.
std::optional<RescueResult> rescueImageOrDevice(const DeviceMap& deviceMap,
                                                PlatformKind platformKind, const RecoveryJob& job,
                                                RescueObserver& observer, RunControl& control,
                                                MessageBox& messages);

// `registryFile` is handed to the helper programs, which write into the same store; they are
// started from `helperFolder`.
std::unique_ptr<DiskCatalog>
makeEngineDiskCatalog(SettingsStore& settings, DeviceMap deviceMap,
                      std::filesystem::path registryFile, MessageBox& messages,
                      std::filesystem::path helperFolder = helperProgramFolder());

} // namespace kelvane::ui
