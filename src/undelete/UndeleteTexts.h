// The words for an undelete's typed results, the same for every front end.
#pragma once

#include "undelete/FileProblem.h"
#include "undelete/FoundFile.h"

#include <string>
#include <vector>

namespace kelvane {

// "" for no problem; otherwise a phrase about the file ("its record holds no content").
std::string fileProblemText(const FileProblem& problem);

// "fat32-at-sector-0/Store/Containers.db: IncrediMail 2 store, version 2.5: 4 mail(s) in 3
// folder(s)", then what kept it from being read whole and what was passed over.
std::vector<std::string> repairedStoreLines(const UndeleteResult& result,
                                            const RepairedStore& store);

} // namespace kelvane
