// The files a mail program imports, written beside a run's results: every whole mail as a
// complete .eml and an mbox per mailbox, and each address book as vCard and CSV, in the folder
// "for-mail-programs" of the results folder. The rescue's damaged mails are left out: they
// stay in "damaged" for the user to judge. An earlier export there is kept; the next one goes
// to "for-mail-programs-2", and so on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view mailProgramFolderName = "for-mail-programs";

struct MailProgramFiles {
    std::filesystem::path folder; // empty when none could be made
    std::size_t mailboxes = 0;    // mbox files written
    std::size_t mails = 0;        // mails in them
    std::size_t addressBooks = 0; // written as vCard and CSV
    std::vector<std::string> problems;
};

// Exports what `results` holds: a rescue's "mails" and "contacts" folders, or else the .eml
// files and contact listings of a search or a repair saved straight into it.
MailProgramFiles writeMailProgramFiles(const std::filesystem::path& results);

} // namespace kelvane
