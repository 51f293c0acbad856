// The checks a repair runs on its paths before anything is read or written: the source exists
// and has the mode's extension, the output folder exists (it is created when missing), and the
// output folder is not the source's own folder. Fills the job's repair values.
#pragma once

#include "job/RecoveryJob.h"
#include "repair/MailListing.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace kelvane::cli {

enum class RepairKind { Mailbox, AddressBook };

// Throws UsageError or CommandError with a one-line message when a check fails. Paths are kept
// as given; extensions are compared without regard to letter case.
void checkRepairPaths(RepairKind kind, const std::filesystem::path& source,
                      const std::filesystem::path& outputFolder);

// The job values of a repair run: mode, paths, the repaired file path and the install folder.
void fillRepairJob(RecoveryJob& job, RepairKind kind, const std::filesystem::path& source,
                   const std::filesystem::path& outputFolder, std::string installFolder);

// The rule of --deleted: "include", "exclude" or "only" (the parser has checked the word).
DeletedMails deletedMailsRule(std::string_view choice);

} // namespace kelvane::cli
