// The file repair run over recovered copies: a mailbox's mails (all of them, with their
// attachments) and an address book's contact listing, each into a folder made for it.
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "repair/MailItem.h"
#include "undelete/FoundFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// The folder at `levels` (at least one) below `root`, made level by level through open
// folders, so that no link on the way is followed. Nothing, with the reason, when a level
// cannot be made.
std::optional<OutputFolder>
madeFolder(const OutputFolder& root, const std::vector<std::string>& levels, std::string& failure);

// Lists the mailbox whose index (or lone message file) is `source` and saves every mail into
// `folder`, or those `wanted` says so of; fills the mails, attachments and problem. False when
// the run control stopped it.
bool repairMailboxCopy(const std::filesystem::path& source, const OutputFolder& folder,
                       RunControl* control, RepairedMailbox& repaired,
                       const std::function<bool(const MailItem&)>& wanted = {});

// Writes the address book's contact listing into `folder`; fills the listing, the count of
// contacts and the problem.
void repairAddressBookCopy(const std::filesystem::path& source, const OutputFolder& folder,
                           RunControl* control, RepairedAddressBook& repaired);

} // namespace kelvane
