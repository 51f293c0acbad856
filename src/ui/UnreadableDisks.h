// The disks that cannot be read, each with its reason: told once when the wizard starts (on
// stderr and in a message), so that a disk without partitions or an empty tree is explained.
#pragma once

#include "platform/DeviceMap.h"
#include "ui/Prompter.h"

#include <QString>
#include <ostream>
#include <string>
#include <vector>

namespace kelvane::ui {

struct UnreadableDisk {
    int diskNumber = 0;
    std::filesystem::path file;
    std::string reason; // "no read permission", "it does not exist", ...
};

// The disks of the map, as far as discovery looks, that cannot be read.
std::vector<UnreadableDisk> unreadableDisks(const DeviceMap& map);

// Each disk on a line of `err`, then all of them in one information message.
void tellUnreadableDisks(const std::vector<UnreadableDisk>& disks, std::ostream& err,
                         Prompter& prompts, const QString& caption);

} // namespace kelvane::ui
