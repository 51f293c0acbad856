// What an export reads from its source: an IncrediMail file (.imh, .imm, .imb), a folder that
// holds stores anywhere below it, or the output folder of an earlier run (its .eml files and
// contact listings; of an undelete, the store copies in "files" rather than the mails repaired
// from them). Folders are walked without following links, within named limits, and the folder
// the export writes into, attachment folders and earlier exports are passed over.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The folders an export writes below its output folder (export/MailExport.h).
inline constexpr std::string_view mboxFolderName = "mbox";
inline constexpr std::string_view emlFolderName = "eml";
inline constexpr std::string_view contactsFolderName = "contacts";

// A hostile or huge tree is walked this deep and this far at most.
inline constexpr std::size_t maxSourceFolderDepth = 32;
inline constexpr std::size_t maxSourceEntries = 1'000'000;

struct MailboxSource {
    std::filesystem::path relativeFolder; // where it lies below the source, mirrored
    std::string name;                     // "Inbox": the mbox is "Inbox.mbox"
    // A mailbox of the store (its index, or its message file when it has no index)...
    std::optional<std::filesystem::path> storeFile;
    // ...or the .eml files an earlier run wrote, in their order (their paths' bytes: a run may
    // hold a great many, and a path object keeps each of its levels besides)...
    std::vector<std::string> mailFiles;
    // ...or an IncrediMail 2 store's database, whose folders become mailboxes of their own.
    std::optional<std::filesystem::path> storeDatabase = std::nullopt;
};

struct AddressBookSource {
    std::filesystem::path relativeFolder;
    std::string name;
    std::filesystem::path file;
    bool isListing = false; // a contact listing of an earlier run, not an address book
};

struct ExportSources {
    std::vector<MailboxSource> mailboxes;
    std::vector<AddressBookSource> addressBooks;
    // Folders holding store files: the export writes nowhere in them.
    std::vector<std::filesystem::path> storeFolders;
    bool isWalkCut = false;  // a limit ended the walk; what was found before stays
    std::string walkFailure; // a folder that could not be read ended the walk: which, and why
};

// Nothing, with the reason, when `source` is neither such a file nor a folder.
std::optional<ExportSources> findExportSources(const std::filesystem::path& source,
                                               const std::filesystem::path& outputFolder,
                                               std::string& failure);

// Why the export may not write into `outputFolder`: it lies in a store folder of the sources.
std::optional<std::string> exportOutputProblem(const ExportSources& sources,
                                               const std::filesystem::path& outputFolder);

} // namespace kelvane
