/*
 * Keeps the process's one job, reads the disk number out of its label and turns that number into a
 * device path.
 */
#include "raw/RecoveryJob.h"

#include "platform/DevicePath.h"

#include <charconv>

namespace kelvane {

RecoveryJob& currentRecoveryJob() {
    // Built on the first call; each later call returns the same object.
    static RecoveryJob job;
    return job;
}

std::optional<int> diskIndex(const RecoveryJob& job) {
    constexpr std::size_t prefixLength = 4; // "Disk"
    if (job.diskLabel.size() <= prefixLength) {
        return std::nullopt;
    }
    const char* first = job.diskLabel.data() + prefixLength;
    const char* last = job.diskLabel.data() + job.diskLabel.size();
    int number = 0;
    // The number must fill the rest of the label: "Disk12" gives 12, while "Disk1a" stops at the
    // "a" and gives nothing.
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number < 0) {
        return std::nullopt;
    }
    return number;
}

std::string jobDevicePath(const RecoveryJob& job) {
    const std::optional<int> disk = diskIndex(job);
    return disk ? devicePathForDisk(*disk).value_or(std::string()) : std::string();
}

void setProductStrings(RecoveryJob& job) {
    job.messageCaption = productCaption;
    job.windowTitle = productCaption;
}

} // namespace kelvane
