/*
 * Holds the process's one job and derives values from it: a disk's label, its device path and the
 * contacts flag.
 */
#include "job/RecoveryJob.h"

#include "platform/DevicePath.h"

namespace kelvane {

RecoveryJob& currentRecoveryJob() {
    // Built on the first call, and once only even if threads race for it.
    static RecoveryJob job;
    return job;
}

std::string diskLabelFor(int diskNumber) {
    return "Disk" + std::to_string(diskNumber);
}

std::string jobDevicePath(const RecoveryJob& job) {
    return devicePathForDisk(job.diskNumber).value_or(std::string());
}

void chooseMode(RecoveryJob& job, RecoveryMode mode) {
    job.mode = mode;
    job.contactsMode = isContactsMode(mode);
}

void setProductStrings(RecoveryJob& job) {
    job.messageCaption = productCaption;
    job.windowTitle = productCaption;
}

} // namespace kelvane
