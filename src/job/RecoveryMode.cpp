/*
 * Answers questions about a mode from one table that pairs it with its display name and two flags.
 * Lookups scan the table from the top, by mode or by exact name. A mode without a row, such as
 * None, gets the empty name and false from each predicate.
 */
#include "job/RecoveryMode.h"

#include <array>

namespace kelvane {

namespace {

struct ModeRow {
    RecoveryMode mode;
    std::string_view name;
    bool isRaw;
    bool isContacts;
};

// A count above the rows listed would add zeroed rows, and modeNamed would then answer an empty
// name with None.
constexpr std::array<ModeRow, 6> modeRows{{
    {RecoveryMode::FindEverything, "Find everything (file systems and disk sectors)", true, false},
    {RecoveryMode::RecoverAndRepair, "Recover and Repair", true, false},
    {RecoveryMode::RecoverAddressBook, "Recover and Repair Address Book", true, true},
    {RecoveryMode::RepairIncredimailFile, "Repair Incredimail File", false, false},
    {RecoveryMode::RepairAddressBook, "Repair Address Book", false, true},
    {RecoveryMode::Extract, "Extract", false, false},
}};

const ModeRow* rowOf(RecoveryMode mode) {
    for (const ModeRow& row : modeRows) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::string_view modeName(RecoveryMode mode) {
    const ModeRow* row = rowOf(mode);
    return row != nullptr ? row->name : std::string_view();
}

std::optional<RecoveryMode> modeNamed(std::string_view name) {
    for (const ModeRow& row : modeRows) {
        if (row.name == name) {
            return row.mode;
        }
    }
    return std::nullopt;
}

bool isRawMode(RecoveryMode mode) {
    const ModeRow* row = rowOf(mode);
    return row != nullptr && row->isRaw;
}

bool isRepairMode(RecoveryMode mode) {
    const ModeRow* row = rowOf(mode);
    // Not the negation of isRawMode: None has no row and is neither.
    return row != nullptr && !row->isRaw;
}

bool isContactsMode(RecoveryMode mode) {
    const ModeRow* row = rowOf(mode);
    return row != nullptr && row->isContacts;
}

} // namespace kelvane
