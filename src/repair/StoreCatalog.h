// What an IncrediMail 2 store's database says: its folders ("containers", a tree by their parent
// ids) and its mails ("headers": which folder, where the message lies, deleted or not). Every
// value is untrusted: ids may repeat or point nowhere, parents may loop, a location may be text.
// What cannot be placed is kept where it can be and said in a note; nothing here opens a file.
//
// Containers(ContainerID, ParentContainerID, IndexInParent, Label, FileName, MsgsCount): the
//   root's parent is empty. FileName names the folder's message file, "<FileName>.imm".
// Headers(HeaderID, ContainerID, Subject, Location, MsgPos, LightMsgSize, Deleted, Account):
//   Location 0: the message is in the folder's message file at MsgPos, LightMsgSize bytes;
//   any other number: the message is "Messages/<Location>/<HeaderID>/msg.iml".
// CommonData(CommonField, CommonValue): the field "Version" gives the schema's version.
// Only ordinary tables are read (a view's rows are computed, not stored), each value within
// the database's limits (platform/StoreDatabase.h).
#pragma once

#include "job/RunControl.h"
#include "platform/StoreDatabase.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// A store's database holds at most this many containers and headers that are read.
inline constexpr std::size_t maxStoreContainers = 100'000;
inline constexpr std::size_t maxStoreHeaders = 5'000'000;
// Folder trees deeper than this are cut: the folder goes to the top with a note.
inline constexpr std::size_t maxFolderDepth = 64;
// A hostile database may give a note for every row: past this many, they are only counted.
inline constexpr std::size_t maxCatalogNotes = 1000;

struct StoreContainer {
    std::int64_t id = 0;
    std::string label;
    std::optional<std::string> fileName; // a plain name, when the database gives one
    // The folders from below the root down to this one, as plain names for paths.
    std::vector<std::string> folderPath;
};

struct StoreHeader {
    std::int64_t id = 0;
    std::int64_t containerId = 0;
    std::string subject;
    std::uint64_t location = 0; // 0: in the folder's message file
    std::uint64_t messageOffset = 0;
    std::uint64_t messageSize = 0;
    bool isDeleted = false;
};

struct StoreCatalog {
    std::string version;                               // CommonData's "Version", when given
    std::map<std::int64_t, StoreContainer> containers; // by id
    std::vector<StoreHeader> headers;                  // in the table's order
    std::vector<std::string> notes;                    // what was passed over, and why
    // Set when the database could not be read as a store at all (wrong schema, a view in place
    // of a table) or ended early (a damaged file, its step budget, a stop): what was read
    // before stays.
    std::string failure;
    bool stopped = false; // `control` asked to stop during a read
};

// Reads the catalog; `control`, when given, is asked during each read and can end it.
StoreCatalog readStoreCatalog(StoreDatabase& database, RunControl* control = nullptr);

} // namespace kelvane
