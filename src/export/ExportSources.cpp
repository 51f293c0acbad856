/*
 * Finds what an export can read under a source path and checks that the output goes elsewhere.
 * findExportSources takes a single file or walks a folder tree; sortInto files each path by kind
 * into the FolderFiles of its folder, and SourceCollector::add turns each such group into
 * mailboxes and address books once the walk is over. The folders that hold store files are
 * recorded on the way, and exportOutputProblem later compares the output folder with them. A walk
 * that ends early still returns what it found, with isWalkCut set.
 */
#include "export/ExportSources.h"

#include "export/MimeHeader.h"
#include "job/OutputNames.h"
#include "repair/Attachments.h"
#include "repair/StoreRepair.h"

#include <algorithm>
#include <map>
#include <set>

namespace kelvane {

namespace fs = std::filesystem;

namespace {

bool hasExtension(const fs::path& file, std::string_view extension) {
    return equalsIgnoringCase(file.extension().string(), extension);
}

bool isContactListing(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("KVAddBook") && name.ends_with(".txt");
}

bool isSameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// "eml2.eml" before "eml10.eml"; other names after them, by name.
// The last level of a mail file's path.
std::string_view nameOf(const std::string& file) {
    const std::size_t separator = file.rfind(fs::path::preferred_separator);
    return std::string_view(file).substr(separator == std::string::npos ? 0 : separator + 1);
}

// The numbers are compared as numbers because as text "eml10.eml" would sort before "eml2.eml".
// Only the last path level is looked at, which is enough since the mails sorted together share a
// folder.
bool mailFileOrder(const std::string& a, const std::string& b) {
    const std::optional<std::uint64_t> numberA = numberInName(nameOf(a), "eml", ".eml");
    const std::optional<std::uint64_t> numberB = numberInName(nameOf(b), "eml", ".eml");
    if (numberA && numberB) {
        return *numberA < *numberB;
    }
    if (numberA.has_value() != numberB.has_value()) {
        return numberA.has_value();
    }
    return nameOf(a) < nameOf(b);
}

// The files of one folder that the export reads, by kind.
struct FolderFiles {
    std::vector<fs::path> indexes, messageFiles, books, listings;
    std::vector<std::string> mails;   // a run may hold a great many: kept as their bytes
    std::optional<fs::path> database; // an IncrediMail 2 store's
};

// The database names are tested first and must match exactly, while extensions match in any case.
// A file of no known kind is left out.
void sortInto(FolderFiles& files, const fs::path& file) {
    const std::string name = file.filename().string();
    if (std::find(std::begin(storeDatabaseNames), std::end(storeDatabaseNames), name) !=
        std::end(storeDatabaseNames)) {
        files.database = file;
    } else if (hasExtension(file, ".imh")) {
        files.indexes.push_back(file);
    } else if (hasExtension(file, ".imm")) {
        files.messageFiles.push_back(file);
    } else if (hasExtension(file, ".imb")) {
        files.books.push_back(file);
    } else if (hasExtension(file, ".eml")) {
        files.mails.push_back(file.string());
    } else if (isContactListing(file)) {
        files.listings.push_back(file);
    }
}

// Collects the results for all folders in `found`, with paths relative to the root. Call add once
// per folder with all of its files: it decides between database, index and message files only
// among those it is given.
class SourceCollector {
public:
    SourceCollector(fs::path root, std::string rootName)
        : root(std::move(root)), rootName(std::move(rootName)) {}

    void add(const fs::path& folder, FolderFiles files) {
        fs::path relative = folder.lexically_relative(root);
        // For the root itself lexically_relative gives "."; the empty path stands for the root
        // from here on.
        if (relative == ".") {
            relative.clear();
        }
        // Mails and contact listings alone do not make a store folder, so they do not keep the
        // output out of that folder. This is worked out before the lists are cleared below.
        const bool holdsStore = !files.indexes.empty() || !files.messageFiles.empty() ||
                                !files.books.empty() || files.database;
        if (holdsStore) {
            found.storeFolders.push_back(folder);
        }
        if (files.database) {
            // The database says where each mail of the folder lies; its message files are
            // read through it, not on their own.
            found.mailboxes.push_back(
                {relative, folder.filename().string(), std::nullopt, {}, files.database});
            files.indexes.clear();
            files.messageFiles.clear();
        }
        // An index takes precedence over the message file of the same stem, whatever the case:
        // "Inbox.imh" and "inbox.imm" give one mailbox, opened through the index. A message file
        // without an index becomes a mailbox of its own.
        std::set<std::string> indexedStems;
        for (const fs::path& index : files.indexes) {
            indexedStems.insert(lowered(index.stem().string()));
            found.mailboxes.push_back({relative, index.stem().string(), index, {}});
        }
        for (const fs::path& messages : files.messageFiles) {
            if (!indexedStems.contains(lowered(messages.stem().string()))) {
                found.mailboxes.push_back({relative, messages.stem().string(), messages, {}});
            }
        }
        for (const fs::path& book : files.books) {
            found.addressBooks.push_back({relative, book.stem().string(), book, false});
        }
        for (const fs::path& listing : files.listings) {
            found.addressBooks.push_back({relative, listing.stem().string(), listing, true});
        }
        if (!files.mails.empty()) {
            // The mails of a folder are one mailbox named after the folder, beside it.
            std::sort(files.mails.begin(), files.mails.end(), mailFileOrder);
            // Mails in "a/b" become the mailbox "b" in "a". The root has no name within itself, so
            // its mails take rootName and the empty path.
            const bool isRoot = relative.empty();
            found.mailboxes.push_back({isRoot ? fs::path() : relative.parent_path(),
                                       isRoot ? rootName : relative.filename().string(),
                                       std::nullopt, std::move(files.mails)});
        }
    }

    ExportSources found;

private:
    static std::string lowered(std::string text) {
        // tolower is undefined for negative values, which a plain char above 0x7F can be, hence
        // the cast.
        std::transform(text.begin(), text.end(), text.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        return text;
    }

    fs::path root;
    std::string rootName;
};

// A store's Attachments folder, or the folder a repair copied one mail's attachments into
// ("eml3" beside "eml3.eml").
bool holdsAttachments(const fs::path& folder) {
    const std::string name = folder.filename().string();
    if (equalsIgnoringCase(name, attachmentStoreName)) {
        return true;
    }
    std::error_code error;
    // The name alone is not enough: a folder "eml3" without a regular file "eml3.eml" beside it is
    // walked like any other.
    return numberInName(name, "eml", "").has_value() &&
           fs::is_regular_file(fs::symlink_status(folder.parent_path() / (name + ".eml"), error));
}

// The output folder of an export, which holds its mbox and eml folders.
bool isEarlierExport(const fs::path& folder) {
    // Both folders must be there; a folder holding only one of them is still searched.
    std::error_code error;
    return fs::is_directory(fs::symlink_status(folder / mboxFolderName, error)) &&
           fs::is_directory(fs::symlink_status(folder / emlFolderName, error));
}

// The undelete's "mails" and "contacts" beside the "files" that hold the copies they were
// repaired from.
bool isRepairOfCopies(const fs::path& folder) {
    const std::string name = folder.filename().string();
    std::error_code error;
    return (name == "mails" || name == "contacts") &&
           fs::is_directory(fs::symlink_status(folder.parent_path() / "files", error));
}

std::string folderName(const fs::path& folder) {
    std::error_code error;
    // Resolving the path gives a source such as "." the real name of its folder. A file system
    // root has no name even then and becomes "Mails".
    const fs::path resolved = fs::weakly_canonical(folder, error);
    const std::string name = (error ? folder : resolved).filename().string();
    return name.empty() || name == "." || name == ".." ? std::string("Mails") : name;
}

// Climbs from `folder` to the top of the file system and compares every level with `outer`.
// weakly_canonical also takes paths whose last levels do not exist, so an output folder that is
// yet to be created can be tested.
bool isAtOrBelow(const fs::path& folder, const fs::path& outer) {
    std::error_code error;
    fs::path level = fs::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    const fs::path resolvedOuter = fs::weakly_canonical(outer, error);
    if (error) {
        return false;
    }
    while (true) {
        // The second test asks the file system, which recognises one folder under two different
        // paths.
        if (level == resolvedOuter || isSameFolder(level, resolvedOuter)) {
            return true;
        }
        // The parent of the top level is the top level itself, so without this the loop would not
        // end. From "/a/b" it tests "/a/b", "/a" and "/".
        if (!level.has_relative_path()) {
            return false;
        }
        level = level.parent_path();
    }
}

} // namespace

std::optional<ExportSources> findExportSources(const fs::path& source, const fs::path& outputFolder,
                                               std::string& failure) {
    std::error_code error;
    // status follows symbolic links, so the source itself may be a link, although links met during
    // the walk are skipped.
    const fs::file_status status = fs::status(source, error);
    if (error || !fs::exists(status)) {
        failure = source.string() + ": " + (error ? error.message() : "no such file or folder");
        return std::nullopt;
    }
    if (fs::is_regular_file(status)) {
        FolderFiles files;
        sortInto(files, source);
        // A bare file name has an empty parent path; "." stands for its folder.
        const fs::path folder = source.has_parent_path() ? source.parent_path() : fs::path(".");
        SourceCollector collector(folder, folderName(folder));
        collector.add(folder, std::move(files));
        if (collector.found.mailboxes.empty() && collector.found.addressBooks.empty()) {
            failure = source.string() +
                      " is no IncrediMail file (.imh, .imm, .imb), .eml file or contact listing";
            return std::nullopt;
        }
        // With a single file as the source, its folder is closed to the output even when the file
        // is a mail or a listing, for which add records no store folder.
        collector.found.storeFolders.push_back(folder);
        return std::move(collector.found);
    }
    if (!fs::is_directory(status)) {
        failure = source.string() + " is neither a file nor a folder";
        return std::nullopt;
    }

    SourceCollector collector(source, folderName(source));
    // Grouped by folder before anything is collected, since an index may turn up after its message
    // file in the walk. The map also hands the folders over in path order.
    std::map<fs::path, FolderFiles> folders;
    folders[source];
    std::size_t entries = 0;
    fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied,
                                          error);
    fs::path lastFolder = source;
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // Every entry counts, folders and links included, so the limit bounds the walk itself and
        // not just the files taken.
        if (++entries > maxSourceEntries) {
            collector.found.isWalkCut = true;
            break;
        }
        const fs::directory_entry& entry = *walk;
        std::error_code kindError;
        // Has to come before the other two tests, which follow a link and would report the kind of
        // its target.
        if (entry.is_symlink(kindError)) {
            continue; // never followed, as a file or as a folder
        }
        if (entry.is_directory(kindError)) {
            // Attached mails are no mailbox's mails, an earlier export is no source, and the
            // undelete's repaired mails are the mails of the store copies read already.
            if (holdsAttachments(entry.path()) || isEarlierExport(entry.path()) ||
                isRepairOfCopies(entry.path())) {
                walk.disable_recursion_pending();
                continue;
            }
            // depth() is 0 for entries directly in the source. A folder whose level reaches the
            // limit is not entered, nor is the output folder.
            if (isSameFolder(entry.path(), outputFolder) ||
                walk.depth() + 1 >= static_cast<int>(maxSourceFolderDepth)) {
                // Leaving out the output folder loses nothing of the source, so only the depth
                // limit marks the walk as cut.
                collector.found.isWalkCut =
                    collector.found.isWalkCut || !isSameFolder(entry.path(), outputFolder);
                walk.disable_recursion_pending();
            }
            lastFolder = entry.path();
            continue;
        }
        if (entry.is_regular_file(kindError)) {
            sortInto(folders[entry.path().parent_path()], entry.path());
        }
    }
    if (error) {
        // What was found stays; what lies beyond is said, never passed over in silence.
        collector.found.isWalkCut = true;
        collector.found.walkFailure = "the folders after " + lastFolder.string() +
                                      " could not be read (" + error.message() +
                                      "); what lies there was not exported";
    }
    for (auto& [folder, files] : folders) {
        collector.add(folder, std::move(files));
    }
    // `found` is a member and not a local variable, so without std::move the return would copy it.
    return std::move(collector.found);
}

std::optional<std::string> exportOutputProblem(const ExportSources& sources,
                                               const fs::path& outputFolder) {
    for (const fs::path& store : sources.storeFolders) {
        if (isAtOrBelow(outputFolder, store)) {
            return "the output folder " + outputFolder.string() + " lies in the store folder " +
                   store.string() + "; the export writes nothing there";
        }
        // An Attachments folder can be a link to a place outside the store. Resolved, such a path
        // no longer lies below the store folder, so the check above would not cover it.
        const fs::path attachments = store / attachmentStoreName;
        std::error_code error;
        if (fs::exists(attachments, error) && isAtOrBelow(outputFolder, attachments)) {
            return "the output folder lies in the store's Attachments folder";
        }
    }
    return std::nullopt;
}

} // namespace kelvane
