// An IncrediMail 2 store's recovered copy, read: its files checked as far as their formats
// allow (the database's header and length and that it reads as a store; each message file
// against the mails the database places in it; each mail's own file for a header line), then
// its mails read from the copy's database as the store repair reads one. A mail is proven
// when the database that places it is, and so are the bytes it lies in: the proven ones go
// under "mails", the others under "damaged/mails", each in its container's folder below the
// store's own path.
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "repair/StoreCatalog.h"
#include "undelete/DatabaseStores.h"
#include "undelete/FoundFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvane {

struct StoreCopy {
    DatabaseStore store;
    std::vector<std::string> levels; // of its copy below "files", and of its mails
    std::filesystem::path folder;    // the copy; empty when its database was not copied
    StoreCatalog catalog;            // what the copied database says
    std::size_t result = 0;          // into the result's stores
    // The members by their path inside the store, levels lowered and joined by '/'.
    std::map<std::string, std::size_t> memberByPath;
};

// Checks the copies and adds the store to `result.stores`, reading its catalog (which
// `control`, when given, can stop) and taking its notes.
void checkStoreCopy(StoreCopy& copy, UndeleteResult& result, RunControl* control = nullptr);

// Saves the store's mails below `root` and adds a mailbox per container and verdict to
// `result.mailboxes`. An output that cannot be made is the result's output failure.
void repairStoreCopy(const StoreCopy& copy, const OutputFolder& root, RunControl* control,
                     UndeleteResult& result);

} // namespace kelvane
