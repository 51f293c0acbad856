// The repair of a whole store folder: every mailbox it holds is listed and saved as the repair
// of one mailbox saves it (numbered .eml files and attachment folders), each into a folder of
// the output that keeps the store's folder tree.
//
// IncrediMail 1: every index (.imh) of the folder with its message file, and every message file
// without an index, is a mailbox named by its file. IncrediMail 2: the folder's database
// ("Containers.db", or "MessageStore.db" in the later layout; repair/StoreCatalog.h) names the
// folders and where each mail lies: in a folder's message file, or in a file of its own,
// "Messages/<Location>/<HeaderID>/msg.iml", with its attachments in the "Attachments" folder
// beside it. Everything is read inside the store folder only, never through a link, and only
// read. The database is read as its own file holds it: a log beside it is not folded in, and a
// second database beside it is not read; each is named in a note, with what may be missing.
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "platform/StoreFolder.h"
#include "repair/MailItem.h"
#include "repair/MailListing.h"
#include "repair/RepairView.h"
#include "repair/StoreCatalog.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

inline constexpr std::string_view storeDatabaseNames[] = {"Containers.db", "MessageStore.db"};
// The logs SQLite keeps beside a database, by the ending added to its name.
inline constexpr std::string_view databaseLogEndings[] = {"-wal", "-journal"};
inline constexpr std::string_view ownMessagesFolder = "Messages";
inline constexpr std::string_view ownMessageFileName = "msg.iml";
// A mail in a file of its own is read whole; one larger than this is passed over with a note.
inline constexpr std::uint64_t maxOwnMessageBytes = 64ULL * 1024 * 1024;

enum class StoreKind { None, IncrediMail1, IncrediMail2 };

struct StoreMail {
    MailItem mail;
    std::filesystem::path emlPath;     // where it was saved; empty when it was not
    std::optional<StoreHeader> header; // what an IncrediMail 2 store's database says of it
};

struct StoreMailbox {
    std::vector<std::string> folderPath; // below the output folder, as plain names
    std::filesystem::path outputFolder;
    std::vector<StoreMail> mails;
    std::uint64_t attachmentsSaved = 0;
    std::uint64_t deletedLeftOut = 0; // mails the deleted-mail rule left out
    std::vector<std::string> failures;
};

struct StoreRepairResult {
    StoreKind kind = StoreKind::None;
    std::filesystem::path database; // the database read, for IncrediMail 2
    std::string version;            // the database's schema version, when it says
    std::vector<StoreMailbox> mailboxes;
    std::vector<std::string> notes; // what was passed over, and why
    // Why the store could not be read whole (a damaged database); what was read is saved.
    std::string failure;
    bool stopped = false;
};

// A mail kept in a file of its own, read whole, with the folder that holds it (and its
// "Attachments" folder); on failure the bytes are empty and `failure` says why.
struct OwnMessage {
    std::filesystem::path path; // for texts
    std::string bytes;
    std::unique_ptr<StoreFolder> folder;
    std::string failure;
};
OwnMessage readOwnMessage(const std::filesystem::path& storeFolder, std::uint64_t location,
                          std::int64_t headerId);

// The database file of an IncrediMail 2 store, when the folder holds one (not as a link).
std::optional<std::filesystem::path> storeDatabaseIn(const std::filesystem::path& storeFolder);

// The note for the log `logName` (a database's name and one of databaseLogEndings) that lies
// beside the database and is not read; empty for a name that is no log's.
std::string databaseLogNote(std::string_view logName);

// Of an IncrediMail 2 store's mails, the ones to read; the others are passed over unsaid.
using StoreMailChoice = std::function<bool(const StoreContainer&, const StoreHeader&)>;

// Lists and saves every mail of the store in `storeFolder` into `output` under the rule for
// deleted mails (of an IncrediMail 2 store, those `chosen` says so of, when given). Nothing
// found at all gives the kind None.
StoreRepairResult repairStore(const std::filesystem::path& storeFolder, const OutputFolder& output,
                              DeletedMails deletedMails, RepairView& view,
                              RunControl* control = nullptr, const StoreMailChoice& chosen = {});

} // namespace kelvane
