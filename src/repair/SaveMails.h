// Saves the ticked rows of the mail results: a mail's own row writes its .eml file, a row
// that shows an attachment copies it into the mail's own folder. What is written comes from
// the items alone (extent, .eml name, attachment source and target), never from the list's
// texts. A row that fails costs that row only; the save goes on and says what it wrote.
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "platform/StoreFolder.h"
#include "repair/MailResults.h"
#include "repair/RepairView.h"
#include "repair/SourceFile.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvane {

// Where a save reads from and writes to: the message file the results were listed from, and
// the output folder they were listed for. Items name their files by number and plain name
// only, so nothing leads elsewhere, and nothing is written through a link below the output
// folder. A file already there of a name
// the save would write is kept (and the row fails) unless `existing` says to replace it.
struct SavePlaces {
    std::filesystem::path messageFilePath;
    std::filesystem::path outputFolder;
    ExistingTarget existing = ExistingTarget::Keep;
    // The message file when it is open already: read from there instead of opened by its path.
    SourceFile* openMessageFile = nullptr;
    // The attachment store when it is open already; otherwise the folder beside the message
    // file is opened.
    StoreFolder* attachmentStore = nullptr;
};

struct SavedFile {
    std::size_t row = 0;        // the row it was saved for
    std::filesystem::path path; // the file written
};

struct SaveFailure {
    std::size_t row = 0;
    std::filesystem::path path; // the file that could not be written or copied
    std::string reason;
};

struct SaveResult {
    std::vector<SavedFile> mailFiles;       // the .eml files written, in row order
    std::vector<SavedFile> attachmentFiles; // the attachment files written, each once, in row order
    std::vector<SaveFailure> failures;
    bool stopped = false; // the run control asked to stop; files completed before it stay
};

// Saves the rows of `results` whose indices are in `tickedRows` (in any order; an index past
// the last row names no row). The view shows the save's status and progress.
SaveResult saveTickedRows(const MailResults& results, std::span<const std::size_t> tickedRows,
                          const SavePlaces& places, RepairView& view,
                          RunControl* control = nullptr);
// The same save into a folder that is already open (its path is the places' output folder).
SaveResult saveTickedRows(const MailResults& results, std::span<const std::size_t> tickedRows,
                          const SavePlaces& places, const OutputFolder& outputs, RepairView& view,
                          RunControl* control = nullptr);

} // namespace kelvane
