// The disk catalog of the running wizard, over the disks of the device map.
#pragma once

#include "platform/DeviceMap.h"
#include "report/SettingsStore.h"
#include "ui/DiskCatalog.h"

#include <memory>

namespace kelvane::ui {

std::unique_ptr<DiskCatalog> makeEngineDiskCatalog(SettingsStore& settings, DeviceMap deviceMap);

} // namespace kelvane::ui
