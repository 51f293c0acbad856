// The kinds of job. Each has one display name, which the steps, the menus and the report show.
#pragma once

#include <optional>
#include <string_view>

namespace kelvane {

enum class RecoveryMode {
    None, // nothing chosen yet
    // Every route over one disk: its file systems, then its sectors.
    FindEverything,
    RecoverAndRepair,
    RecoverAddressBook,
    RepairIncredimailFile,
    RepairAddressBook,
    Extract,
};

// "Recover and Repair", "Recover and Repair Address Book", ...; empty for None.
std::string_view modeName(RecoveryMode mode);
// The mode whose display name is exactly `name`.
std::optional<RecoveryMode> modeNamed(std::string_view name);

// The modes that read a disk: the two raw sector searches and finding everything.
bool isRawMode(RecoveryMode mode);
// The three repairs of IncrediMail's own files.
bool isRepairMode(RecoveryMode mode);
// The two address book modes.
bool isContactsMode(RecoveryMode mode);

} // namespace kelvane
