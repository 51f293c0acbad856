// The export for mail programs: from a store, a folder holding stores, or an earlier run's
// output folder, it writes into the output folder
//
//   mbox/<folders>/<mailbox>.mbox        one mboxrd file per mailbox, the store's folder tree
//   mbox/<folders>/<mailbox>/Deleted items.mbox   the mails of the mailbox the user deleted
//   eml/<folders>/<mailbox>/<mail>.eml   every mail complete, its attachments woven back in,
//                                        named by its date, sender and subject
//                                        ("2006-05-01 1432 Ann Lee - Hello there.eml")
//   contacts/<folders>/<book>.vcf, .csv  the contacts of each address book
//
// Every file appears complete or not at all, nothing already there is replaced, and nothing is
// written into a store folder. What was written is counted; what could not be is said, with
// each attachment left missing or left out. A mail goes to its .eml file and its mbox as it is
// woven, never whole in memory.
#pragma once

#include "export/ExportSources.h"
#include "export/MailWeave.h"
#include "job/RunControl.h"
#include "platform/OutputFolder.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr int defaultContactCodePage = 1252;
// The mailbox, in a folder named after its own, of the mails a mailbox's index marks deleted.
inline constexpr std::string_view deletedItemsName = "Deleted items";

struct ExportOptions {
    int codePage = defaultContactCodePage; // of the address books' texts
    WeaveLimits weaveLimits{};
};

struct MailboxExport {
    std::filesystem::path source;   // the store file, or the folder of the .eml files
    std::filesystem::path mboxPath; // complete when mboxWritten
    bool mboxWritten = false;
    std::size_t mails = 0;       // mails in the mbox
    std::size_t mailFiles = 0;   // .eml files written
    std::size_t attachments = 0; // files woven back into them
    // "<mail>.eml: NAME" for each file a placeholder names that the store does not hold
    // (" (N times)" when named more than once).
    std::vector<std::string> missingAttachments;
    std::vector<std::string> placeholdersLeft; // "<mail>.eml: NAME: why"
    // "<mail>.eml: NAME (SIZE) was left out because the mail would pass LIMIT with it".
    std::vector<std::string> attachmentsLeftOut;
    std::vector<std::string> failures; // files that could not be read or written
};

struct AddressBookExport {
    std::filesystem::path source;
    std::filesystem::path vcardPath;
    std::filesystem::path csvPath;
    bool isWritten = false; // both files complete
    std::size_t contacts = 0;
    std::vector<std::string> failures;
};

enum class ExportOutcome {
    Completed,        // every source was read (single files may still have failed)
    SourceUnreadable, // nothing to read there: nothing written
    OutputRefused,    // the output folder lies in a store folder, or holds an earlier export
    UnknownCodePage,  // no single-byte code page of that number: nothing written
    Stopped,          // the run control asked to stop; completed files stay
};

struct ExportSummary {
    ExportOutcome outcome = ExportOutcome::Completed;
    std::string reason; // for the outcomes that wrote nothing
    std::vector<MailboxExport> mailboxes;
    std::vector<AddressBookExport> addressBooks;
    bool isWalkCut = false;  // the source folder was larger or deeper than the walk goes
    std::string walkFailure; // a folder that could not be read cut the walk: which, and why
};

// Why nothing may be exported from `source` into `outputFolder` (which need not exist yet):
// the source holds nothing to read, or the folder lies in one of its store folders. A front
// end asks before it makes the folder.
std::optional<std::string> exportFolderProblem(const std::filesystem::path& source,
                                               const std::filesystem::path& outputFolder);

// Exports everything `source` holds into `output`, an open folder (a rescue passes its
// "for-mail-programs" folder, its own output folder as the source).
ExportSummary exportMailboxes(const std::filesystem::path& source, const OutputFolder& output,
                              const ExportOptions& options = {}, RunControl* control = nullptr);

} // namespace kelvane
