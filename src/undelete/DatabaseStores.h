// Which found files make up an IncrediMail 2 store: the folder holding a database is the store;
// its message files (".imm" beside the database), its mails' own files
// ("Messages/<Location>/<HeaderID>/msg.iml") and their attachments are its members, each at its
// path inside the store, so that a copy of them reads as the store did. Where one folder holds
// two databases (a live one and an older deleted one), a member goes with the database of its
// own state, deleted or not, else with the first (a third database of the folder takes none);
// a path met twice in one store is taken once, the one of the database's state first.
#pragma once

#include "undelete/FoundFile.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvane {

struct StoreMember {
    std::size_t file = 0;            // into the found files
    std::vector<std::string> levels; // its path inside the store, each level a plain name
};

struct DatabaseStore {
    std::size_t database = 0; // into the found files
    std::vector<StoreMember> members;
};

std::vector<DatabaseStore> groupDatabaseStores(const std::vector<FoundFile>& files);

} // namespace kelvane
