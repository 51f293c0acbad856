// Saves the ticked rows of the results list: each ticked mail as its .eml file, each ticked
// attachment copied into the mail's own folder. A row that fails costs that row only; the
// save goes on and counts what was saved.
#pragma once

#include "job/RunControl.h"
#include "repair/RepairView.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvane {

// Where a save reads from and writes to: the message file the listing was made from, and the
// output folder it was made for. Paths in the list's cells that lead elsewhere are refused.
struct SavePlaces {
    std::filesystem::path messageFilePath;
    std::filesystem::path outputFolder;
};

struct SaveFailure {
    std::size_t row = 0;
    std::filesystem::path path; // the file that could not be written or copied
    std::string reason;
};

struct SaveResult {
    std::uint64_t mailsSaved = 0;
    std::uint64_t attachmentsSaved = 0;
    bool stopped = false; // the run control asked to stop; files completed before it stay
    std::vector<SaveFailure> failures;
};

bool hasTickedRow(const RepairView& view);

SaveResult saveTickedRows(RepairView& view, const SavePlaces& places,
                          RunControl* control = nullptr);

// The messages a finished save shows, in order: the attachment count when above 0, then the
// mail count when above 0.
std::vector<std::string> saveCompletionMessages(const SaveResult& result);

} // namespace kelvane
