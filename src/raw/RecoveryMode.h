// The kinds of job, held as their display texts and told apart by comparing those texts.
#pragma once

#include <string_view>

namespace kelvane::RecoveryMode {

inline constexpr std::string_view recoverAndRepair = "Recover and Repair";
inline constexpr std::string_view recoverAddressBook = "Recover and Repair Address Book";
inline constexpr std::string_view repairIncredimailFile = "Repair Incredimail File";
inline constexpr std::string_view repairAddressBook = "Repair Address Book";
inline constexpr std::string_view extract = "Extract";

// The two raw sector searches.
inline bool isRaw(std::string_view modeName) {
    return modeName == recoverAndRepair || modeName == recoverAddressBook;
}
// The three repairs of IncrediMail's own files.
inline bool isRepair(std::string_view modeName) {
    return modeName == repairIncredimailFile || modeName == extract ||
           modeName == repairAddressBook;
}
// The contacts flag that goes with a mode: 1 for the two address book modes.
inline int contactsModeFor(std::string_view modeName) {
    return modeName == recoverAddressBook || modeName == repairAddressBook ? 1 : 0;
}

} // namespace kelvane::RecoveryMode
