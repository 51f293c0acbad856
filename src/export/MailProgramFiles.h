// The files a mail program imports, written beside a run's results: every whole mail as a
// complete .eml and an mbox per mailbox, and each address book as vCard and CSV, in the folder
// "for-mail-programs" of the results folder. The rescue's damaged mails are left out: they
// stay in "damaged" for the user to judge. An earlier export there is kept; the next one goes
// to "for-mail-programs-2", and so on.
#pragma once

#include "job/RunControl.h"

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
    bool failed = false;  // something could not be read or written: `problems` say what
    bool stopped = false; // the run control asked to stop; what was completed stays
};

// What a results folder holds, as the run that wrote it says.
enum class ResultsLayout {
    Saved,  // a search's or a repair's .eml files and contact listings, straight in the folder
    Rescue, // a rescue's "mails" and "contacts" trees beside "damaged" and the store copies
};

// Exports what `results` holds: of a rescue only its "mails" and "contacts" (none when every
// mail was damaged), else every .eml file and contact listing in it.
MailProgramFiles writeMailProgramFiles(const std::filesystem::path& results,
                                       ResultsLayout layout = ResultsLayout::Saved,
                                       RunControl* control = nullptr);

} // namespace kelvane
