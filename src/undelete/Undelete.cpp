/*
 * Runs one recovery from end to end: finds the file systems of a range of sectors, finds the store
 * files in them, copies those below "files", checks the copies and then reads mails and contacts
 * out of them. The copying phase ends before the repair phase begins, because the repair reads the
 * copies and not the disk. Both phases work on one shared result, in which files are named by
 * their index in `result.files`, so that list must keep its order and length once the walk has
 * filled it. What provenCopy says of a copy decides whether its mails and contacts go to the plain
 * folders or below "damaged". A stop or an output failure ends the run early, and the result still
 * lists what was done before it.
 */
#include "undelete/Undelete.h"

#include "job/MailIndexLayout.h"
#include "platform/OutputFolder.h"
#include "repair/Attachments.h"
#include "repair/StoreRepair.h"
#include "undelete/CopyRepair.h"
#include "undelete/DatabaseStores.h"
#include "undelete/FileRecovery.h"
#include "undelete/MailboxPairs.h"
#include "undelete/RecoveredNames.h"
#include "undelete/StoreChecks.h"
#include "undelete/StoreCopyRepair.h"
#include "undelete/StoreFileWalk.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

namespace kelvane {

namespace {

// Picks the names for the copies going into one folder: as they are, or all numbered alike
// with the first number that none of them has taken yet.
class NamePlanner {
public:
    // Tries 1, 2, 3 and so on until a number is free for the whole group, so a mailbox's two files
    // keep matching names. With "Inbox.imh" and "Inbox.imm" wanted and only "Inbox.imm" taken,
    // number 1 fails for both and both are tried with 2. `names` must not be empty, since its
    // first entry keys the counter.
    std::vector<std::string> namesFor(const OutputFolder& folder, const std::string& folderKey,
                                      const std::vector<std::string>& names) {
        // A key met for the first time gives 0, which the loop raises to 1, the number that stands
        // for the plain name.
        int& next = nextNumber[folderKey + "/" + withoutLetterCase(names.front())];
        for (int number = std::max(next, 1);; ++number) {
            std::vector<std::string> chosen;
            for (const std::string& name : names) {
                chosen.push_back(number == 1 ? name : numberedName(name, number));
            }
            // The book knows the names given out in this run, even where the copy was not written
            // yet; the folder itself knows what lay there before, such as an earlier run's copies.
            const bool free = std::none_of(chosen.begin(), chosen.end(), [&](const auto& name) {
                return book.isTaken(folderKey + "/" + name) || folder.holds(name);
            });
            if (free) {
                for (const std::string& name : chosen) {
                    book.take(folderKey + "/" + name);
                }
                // The next group with the same first name starts behind this number instead of
                // trying the taken ones again.
                next = number + 1;
                return chosen;
            }
        }
    }

private:
    NameBook book;
    // By folder and the lowered first name of a group: the number to try next.
    std::map<std::string, int> nextNumber;
};

// The state of a single run. It holds references to the request and the observer, so both must
// outlive it.
class Undelete {
public:
    Undelete(const UndeleteRequest& request, SectorReader& reader, UndeleteObserver& observer,
             RunControl* control)
        : request(request), disk(reader, request.devicePath, request.range), observer(observer),
          control(control) {}

    UndeleteResult run();

private:
    // The levels a found file's folder takes below "files", "mails" or "contacts".
    std::vector<std::string> folderLevels(const FoundFile& file) const;
    // Returns false for an output failure too, with the failure kept in the result; true also
    // covers a group with nothing left to copy.
    bool recoverGroup(const std::vector<std::size_t>& group, const OutputFolder& filesRoot);
    void checkCopies(const MailboxPair& pair);
    void checkAddressBook(FoundFile& file);
    void repairMailbox(const MailboxPair& pair, const OutputFolder& root);
    void saveMailboxPart(RepairedMailbox repaired, const OutputFolder& root,
                         const std::function<bool(const MailItem&)>& wanted);
    void repairAddressBook(std::size_t file, const OutputFolder& root);
    // An IncrediMail 2 store: its files copied into one folder that reads as the store did.
    bool recoverStore(StoreCopy& copy, const OutputFolder& filesRoot);
    // Names the logs found beside the store's database in its notes: they are not read.
    void noteDatabaseLogs(const StoreCopy& copy);
    std::vector<std::string> freeStoreLevels(const FoundFile& database,
                                             const OutputFolder& filesRoot);
    // Without a control nothing can ask for a stop, so the run goes on to its end.
    bool stopAsked() { return control != nullptr && !control->checkpoint(); }
    // Keeps the first output failure; the run ends at the next step, keeping what was written.
    void outputFailed(const std::filesystem::path& path, const std::string& reason) {
        // Later failures often follow from the first one, so only the first is reported.
        if (!result.outputFailure) {
            result.outputFailure = OutputFailure{path, reason};
        }
    }
    std::optional<std::uint64_t> messageFileLimit(const std::vector<std::size_t>& group) const;
    // Takes over the set as it stands now, in ascending order. It belongs behind the last read of
    // the disk, which is why each way out of run() calls it just before returning.
    void noteUnreadableSectors() {
        const std::set<std::uint64_t>& met = disk.unreadableSectors();
        result.unreadableSectors = met.size();
        result.unreadableSectorsMet.assign(met.begin(), met.end());
    }
    void showCopyProgress(std::uint64_t bytes);

    const UndeleteRequest& request;
    // Must stay declared before `systems`: members are destroyed in reverse order, and the open
    // file systems have to be closed while the image they read through still exists.
    TskDisk disk;
    UndeleteObserver& observer;
    RunControl* control;
    std::unique_ptr<OpenFileSystems> systems;
    UndeleteResult result;
    std::vector<FoundDatabaseLog> databaseLogs;
    NamePlanner names;
    std::set<std::string> storeFolders; // the copies' folders given out, lowered
    // Files of a store whose database places no mail: their mails' bounds are not proven.
    std::set<std::size_t> unplacedFiles;
    // The sizes of the files without a problem when copying starts, as the measure for the
    // progress shown; the sizes come from file records and may differ from what is copied.
    std::uint64_t bytesToCopy = 0;
    std::uint64_t bytesCopied = 0;
};

// The volume's folder comes first, so equal paths on two volumes do not meet. Needs
// `result.volumes` to be filled, and gives at least that one level, even for a file at a volume's
// root.
std::vector<std::string> Undelete::folderLevels(const FoundFile& file) const {
    std::vector<std::string> levels{result.volumes.at(file.volume).folderName};
    for (std::string& level : plainLevels(folderOf(file.path))) {
        // The repair finds a mailbox's attachments under this exact name.
        levels.push_back(withoutLetterCase(level) == withoutLetterCase(attachmentStoreName)
                             ? std::string(attachmentStoreName)
                             : std::move(level));
    }
    return levels;
}

// `bytes` is what was copied since the last call, not a total. Copying fills the span from 10 to
// 90 percent: 25 of 100 bytes give 10 + 25 * 80 / 100 = 30.
void Undelete::showCopyProgress(std::uint64_t bytes) {
    bytesCopied += bytes;
    // With nothing to copy by the recorded sizes the division has no base, so the phase counts as
    // finished.
    const int percent =
        bytesToCopy == 0 ? 90 : 10 + static_cast<int>(bytesCopied * 80 / bytesToCopy);
    // More bytes may be copied than the records promised; the limit keeps the repair phase's 90
    // from being passed early.
    observer.progress(std::min(percent, 90), "Recovering the files found");
}

// Copies the files of one group (a mailbox's two files, or one file) into one folder, under
// names numbered alike. False when a stop was asked.
bool Undelete::recoverGroup(const std::vector<std::size_t>& group, const OutputFolder& filesRoot) {
    // A file that already has a problem is left out, but the rest of its group is still copied: a
    // message file without a usable index is worth having.
    std::vector<std::size_t> wanted;
    for (const std::size_t index : group) {
        if (result.files[index].problem.isNone()) {
            wanted.push_back(index);
        }
    }
    if (wanted.empty()) {
        return true;
    }
    // Only the first file's folder is looked at, so the files of a group must come from the same
    // folder.
    const std::vector<std::string> levels = folderLevels(result.files[wanted.front()]);
    std::string failure;
    const std::optional<OutputFolder> folder = madeFolder(filesRoot, levels, failure);
    if (!folder) {
        for (const std::size_t index : wanted) {
            result.files[index].problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
        }
        outputFailed(filesRoot.path() / joinedLevels(levels), failure);
        return false;
    }
    std::vector<std::string> plainNames;
    for (const std::size_t index : wanted) {
        // At a volume's root the path has no '/', rfind gives npos, and npos + 1 wraps to 0, so
        // the whole path is taken as the name.
        const std::string_view path = result.files[index].path;
        plainNames.push_back(plainLevelName(path.substr(path.rfind('/') + 1)));
    }
    const std::vector<std::string> chosen =
        names.namesFor(*folder, joinedLevels(levels), plainNames);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        FoundFile& file = result.files[wanted[i]];
        // The limit comes from the copy of the index, so it is there only when the index stands
        // before the message file in the group and was copied by an earlier turn of this loop.
        const std::optional<std::uint64_t> limit =
            file.kind == StoreFileKind::MessageFile ? messageFileLimit(wanted) : std::nullopt;
        const CopyOutcome outcome = recoverFoundFile(
            systems->fileSystem(file.volume), result.volumes.at(file.volume).firstSector, disk,
            file, *folder, chosen[i], limit, control,
            [this](std::uint64_t bytes) { showCopyProgress(bytes); });
        if (outcome == CopyOutcome::Stopped) {
            file.problem = {FileProblemKind::Stopped, 0, 0, 0, 0, {}};
            return false;
        }
        // The copying has left its reason in the file's own problem; the run's failure repeats it
        // together with the full path.
        if (outcome == CopyOutcome::OutputFailed) {
            outputFailed(folder->path() / chosen[i], file.problem.detail);
            return false;
        }
    }
    return true;
}

// The most a message file can hold: its index's count of mails, each of at most the longest
// a mail can be. Known only from an index copied whole before it.
std::optional<std::uint64_t>
Undelete::messageFileLimit(const std::vector<std::size_t>& group) const {
    for (const std::size_t member : group) {
        const FoundFile& index = result.files[member];
        // A damaged index may give a wrong count, and a limit taken from it could cut off good
        // mails. Such an index is passed over and the message file is copied without a limit.
        if (index.kind != StoreFileKind::MailIndex || index.state != FileState::Intact) {
            continue;
        }
        if (std::optional<SourceFile> copy = SourceFile::open(index.outputPath)) {
            if (const std::optional<std::uint64_t> records = indexRecordCount(*copy)) {
                // The optional is tested, not the number: an index that counts no mails gives a
                // limit of 0, which differs from no limit known.
                return *records * static_cast<std::uint64_t>(mail::maxMessageLength);
            }
        }
    }
    return std::nullopt;
}

// Opens the copies, not the files on the disk, and passes over a file that was not written. Must
// run before the repair, which sorts mails by the verdicts set here.
void Undelete::checkCopies(const MailboxPair& pair) {
    std::optional<SourceFile> index;
    std::optional<SourceFile> messages;
    if (pair.index && !result.files[*pair.index].outputPath.empty()) {
        index = SourceFile::open(result.files[*pair.index].outputPath);
    }
    if (pair.messageFile && !result.files[*pair.messageFile].outputPath.empty()) {
        messages = SourceFile::open(result.files[*pair.messageFile].outputPath);
    }
    if (index) {
        // The index is checked before the message file because the provenCopy test below depends
        // on what this check finds.
        applyFormatCheck(result.files[*pair.index], mailIndexProblem(*index));
    }
    if (messages) {
        FoundFile& file = result.files[*pair.messageFile];
        // Only a proven index may judge the message file: held against a wrong index, good mails
        // would look broken. Otherwise the message file is checked by itself.
        if (index && provenCopy(result.files[*pair.index])) {
            applyRecordFaults(file, messageFileFaults(*index, *messages));
        } else {
            applyFormatCheck(file, loneMessageFileProblem(*messages));
        }
    }
}

// A copy that is not proven already is left as it is; a further check could not change where its
// contacts go.
void Undelete::checkAddressBook(FoundFile& file) {
    if (!provenCopy(file)) {
        return;
    }
    if (std::optional<SourceFile> copy = SourceFile::open(file.outputPath)) {
        if (const std::optional<FileProblem> problem = addressBookProblem(*copy)) {
            // A proven copy can be damaged only by a cut. That first problem stays, as it says
            // what happened to the file, and the flag alone takes the proof away. An intact copy
            // has no problem to keep and takes this one.
            if (file.state == FileState::Damaged) {
                file.failedFormatCheck = true;
            } else {
                file.state = FileState::Damaged;
                file.problem = *problem;
            }
        }
    }
}

// Chooses one of three ways: the whole mailbox as proven, the whole mailbox as damaged, or both
// parts side by side with each mail judged by the bytes it lies in. The pair must hold an index, a
// message file or both.
void Undelete::repairMailbox(const MailboxPair& pair, const OutputFolder& root) {
    RepairedMailbox repaired;
    // Without an index the message file takes its place, and `indexFile` then names that message
    // file.
    const std::size_t named = pair.index ? *pair.index : *pair.messageFile;
    repaired.indexFile = named;
    repaired.messageFile = pair.messageFile;
    std::vector<std::size_t> group{named};
    if (pair.index && pair.messageFile) {
        group.push_back(*pair.messageFile);
    }
    const FoundFile& source = result.files[named];
    if (source.outputPath.empty()) {
        return; // nothing recovered to repair; the file's own state says why
    }
    // An index alone holds no mails to save, so the mailbox is listed with this problem and no
    // folder is made for it.
    if (pair.index && (!pair.messageFile || result.files[*pair.messageFile].outputPath.empty())) {
        repaired.problem = {FileProblemKind::NoMessageFileBeside, 0, 0, 0, 0, {}};
        result.mailboxes.push_back(std::move(repaired));
        return;
    }
    // Mails of a copy that failed its checks are kept apart from the proven ones: a damaged
    // copy may hold another file's bytes where its mails were.
    repaired.wholeCopies = std::all_of(group.begin(), group.end(), [this](std::size_t file) {
        return provenCopy(result.files[file]);
    });
    // These files may pass their own checks, but no database confirms where their mails begin and
    // end. So they go below "damaged" whatever provenCopy says, and no mail is judged singly.
    if (unplacedFiles.contains(named)) {
        repaired.wholeCopies = false;
        repaired.problem = {FileProblemKind::NotPlacedByDatabase, 0, 0, 0, 0, {}};
        saveMailboxPart(std::move(repaired), root, {});
        return;
    }
    // A message file whose only doubt is which of its blocks are still its own, or which of
    // its records failed their check, is judged mail by mail, when its mails are cut by a
    // proven index or by their own headers (no index): a mail that meets none of them is
    // proven.
    const FoundFile* messages = pair.messageFile ? &result.files[*pair.messageFile] : nullptr;
    // Example: a proven index and a message file with some blocks taken, no failed format check:
    // mails outside the doubtful bytes count as proven. If the format check failed and no record
    // faults tell which mails are hit, nothing separates good from bad and the whole mailbox goes
    // below "damaged".
    const bool judgedByMail = !repaired.wholeCopies &&
                              (!pair.index || provenCopy(result.files[*pair.index])) &&
                              messages != nullptr && messages->doubtfulBytes &&
                              ((!messages->failedFormatCheck &&
                                (messages->problem.kind == FileProblemKind::BlocksTaken ||
                                 messages->problem.kind == FileProblemKind::UnreadableSectors)) ||
                               !messages->recordFaults.empty());
    if (!judgedByMail) {
        saveMailboxPart(std::move(repaired), root, {});
        return;
    }
    const auto proven = [messages](const MailItem& mail) {
        return bytesProven(*messages, mail.start, mail.size);
    };
    // Copied before the first part is moved away. The two parts differ in `wholeCopies`, which
    // picks the folder, and in the filter, and the filters are exact opposites, so no mail is
    // saved in both parts or lost between them.
    RepairedMailbox damagedPart = repaired;
    repaired.wholeCopies = true;
    saveMailboxPart(std::move(repaired), root, proven);
    // The first part may have ended by a stop or a full output; starting the second would only
    // write on past it.
    if (!result.outputFailure && !stopAsked()) {
        saveMailboxPart(std::move(damagedPart), root,
                        [&proven](const MailItem& mail) { return !proven(mail); });
    }
}

// Saves the mails that `wanted` accepts, or all of them when it is empty, and lists the part in
// the result. `wholeCopies` must be set before the call, since it picks the folder.
void Undelete::saveMailboxPart(RepairedMailbox repaired, const OutputFolder& root,
                               const std::function<bool(const MailItem&)>& wanted) {
    const FoundFile& source = result.files[repaired.indexFile];
    std::vector<std::string> levels = folderLevels(source);
    // Levels are put in front one after the other, so "damaged" ends up before "mails":
    // "damaged/mails/<volume>/<folders>/<mailbox>".
    levels.insert(levels.begin(), "mails");
    if (!repaired.wholeCopies) {
        levels.insert(levels.begin(), "damaged");
    }
    // Taken from the copy's name, not the original's: it carries the number given to the copy, so
    // two mailboxes of the same name get different folders.
    levels.push_back(plainLevelName(stemOf(source.outputPath.filename().string())));
    std::string failure;
    const std::optional<OutputFolder> folder = madeFolder(root, levels, failure);
    if (!folder) {
        repaired.problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
        outputFailed(root.path() / joinedLevels(levels), failure);
        result.mailboxes.push_back(std::move(repaired));
        return;
    }
    repaired.mailFolder = folder->path();
    // A stop keeps the mails saved before it; the run then ends at its next checkpoint.
    repairMailboxCopy(source.outputPath, *folder, control, repaired, wanted);
    if (repaired.outputFailure) {
        outputFailed(repaired.outputFailure->path, repaired.outputFailure->reason);
    }
    // A part that holds no mail leaves no folder behind.
    if (wanted && repaired.mails.empty() && repaired.attachments == 0 && !repaired.outputFailure) {
        // The folder has to be removed through its parent. No entry is listed either; a mailbox
        // saved without a filter stays listed even when it holds no mail.
        levels.pop_back();
        if (const std::optional<OutputFolder> parent = madeFolder(root, levels, failure)) {
            parent->remove(folder->path().filename().string());
        }
        return;
    }
    result.mailboxes.push_back(std::move(repaired));
}

void Undelete::repairAddressBook(std::size_t index, const OutputFolder& root) {
    const FoundFile& source = result.files[index];
    if (source.outputPath.empty()) {
        return;
    }
    RepairedAddressBook repaired;
    repaired.file = index;
    // An empty copy is listed with its reason but gets no folder.
    if (source.bytesWritten == 0) {
        repaired.problem = {FileProblemKind::NothingToList, 0, 0, 0, 0, {}};
        result.addressBooks.push_back(std::move(repaired));
        return;
    }
    std::vector<std::string> levels = folderLevels(source);
    levels.insert(levels.begin(), "contacts");
    // Contacts are not judged one by one: the state of the whole copy decides for all of them.
    if (!provenCopy(source)) {
        levels.insert(levels.begin(), "damaged");
    }
    levels.push_back(plainLevelName(stemOf(source.outputPath.filename().string())));
    std::string failure;
    const std::optional<OutputFolder> folder = madeFolder(root, levels, failure);
    if (!folder) {
        repaired.problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
        outputFailed(root.path() / joinedLevels(levels), failure);
        result.addressBooks.push_back(std::move(repaired));
        return;
    }
    repairAddressBookCopy(source.outputPath, *folder, control, repaired);
    if (repaired.outputFailure) {
        outputFailed(repaired.outputFailure->path, repaired.outputFailure->reason);
    }
    result.addressBooks.push_back(std::move(repaired));
}

// Gives the database's name in the spelling of `storeDatabaseNames`, whatever letter case the file
// system had, so that the copy is found under that exact name.
std::string canonicalDatabaseName(std::string_view path) {
    const std::string name = withoutLetterCase(path.substr(path.rfind('/') + 1));
    for (const std::string_view database : storeDatabaseNames) {
        if (withoutLetterCase(database) == name) {
            return std::string(database);
        }
    }
    return std::string(storeDatabaseNames[0]);
}

// The folder at `levels` below `root`, when it is there already; never made.
std::optional<OutputFolder> existingFolder(const OutputFolder& root,
                                           const std::vector<std::string>& levels) {
    std::optional<OutputFolder> folder;
    for (const std::string& level : levels) {
        // The first level is looked up in the root, each further one in the folder before it;
        // `false` asks not to create it. With no levels at all the result is empty.
        folder = (folder ? *folder : root).subfolder(level, false);
        if (!folder) {
            break;
        }
    }
    return folder;
}

// The levels of a store's copy: its own path, or numbered where another store (of this run
// or an earlier one) took that folder, so that each copy reads as one store.
std::vector<std::string> Undelete::freeStoreLevels(const FoundFile& database,
                                                   const OutputFolder& filesRoot) {
    const std::vector<std::string> own = folderLevels(database);
    // Number 1 is the store's own path. Number 2 turns "<volume>/Mail" into "<volume>/Mail (2)"; a
    // store at the volume's root has only the volume's level, which is not renamed but gets "Store
    // (2)" below it.
    for (int number = 1;; ++number) {
        std::vector<std::string> levels = own;
        if (number > 1 && levels.size() > 1) {
            levels.back() += " (" + std::to_string(number) + ")";
        } else if (number > 1) {
            levels.push_back("Store (" + std::to_string(number) + ")");
        }
        std::string key;
        for (const std::string& level : levels) {
            key += withoutLetterCase(level) + "/";
        }
        const std::optional<OutputFolder> there = existingFolder(filesRoot, levels);
        // The set covers folders promised in this run, the look into the folder covers earlier
        // runs. A folder that holds neither a database nor the messages' folder is free, even if
        // other files lie in it.
        const bool taken =
            storeFolders.contains(key) ||
            (there && (there->holds(ownMessagesFolder) ||
                       std::any_of(std::begin(storeDatabaseNames), std::end(storeDatabaseNames),
                                   [&](std::string_view name) { return there->holds(name); })));
        if (!taken) {
            storeFolders.insert(key);
            return levels;
        }
    }
}

// Copies the database first, then its members, under the names they have inside the store. They
// are not numbered singly, as the database refers to them by place; freeStoreLevels has found a
// folder without another store instead. Returns false on a stop or an output failure.
bool Undelete::recoverStore(StoreCopy& copy, const OutputFolder& filesRoot) {
    FoundFile& database = result.files[copy.store.database];
    // Without its database the store is not copied, but the run goes on: the copy keeps an empty
    // folder and its members are left alone here.
    if (!database.problem.isNone()) {
        return true;
    }
    copy.levels = freeStoreLevels(database, filesRoot);
    std::vector<StoreMember> members = copy.store.members;
    members.insert(members.begin(),
                   StoreMember{copy.store.database, {canonicalDatabaseName(database.path)}});
    for (const StoreMember& member : members) {
        FoundFile& file = result.files[member.file];
        if (!file.problem.isNone()) {
            continue;
        }
        std::vector<std::string> levels = copy.levels;
        // A member's last level is its file name and the ones before it are folders inside the
        // store, so `levels` must hold at least one entry.
        levels.insert(levels.end(), member.levels.begin(), member.levels.end() - 1);
        std::string failure;
        const std::optional<OutputFolder> folder = madeFolder(filesRoot, levels, failure);
        if (!folder) {
            file.problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
            outputFailed(filesRoot.path() / joinedLevels(levels), failure);
            return false;
        }
        const CopyOutcome outcome = recoverFoundFile(
            systems->fileSystem(file.volume), result.volumes.at(file.volume).firstSector, disk,
            file, *folder, member.levels.back(), std::nullopt, control,
            [this](std::uint64_t bytes) { showCopyProgress(bytes); });
        if (outcome == CopyOutcome::Stopped) {
            file.problem = {FileProblemKind::Stopped, 0, 0, 0, 0, {}};
            return false;
        }
        if (outcome == CopyOutcome::OutputFailed) {
            outputFailed(folder->path() / member.levels.back(), file.problem.detail);
            return false;
        }
    }
    if (!database.outputPath.empty()) {
        copy.folder = database.outputPath.parent_path();
    }
    return true;
}

// Needs checkStoreCopy to have run for this store, since that adds the entry in `result.stores`
// that the note goes to.
void Undelete::noteDatabaseLogs(const StoreCopy& copy) {
    const FoundFile& database = result.files[copy.store.database];
    for (const FoundDatabaseLog& log : databaseLogs) {
        const std::string logName = log.path.substr(log.path.rfind('/') + 1);
        // An empty log holds nothing.
        if (log.volume != database.volume || log.size == 0 ||
            withoutLetterCase(folderOf(log.path)) != withoutLetterCase(folderOf(database.path)) ||
            !withoutLetterCase(logName).starts_with(
                withoutLetterCase(database.path.substr(database.path.rfind('/') + 1)))) {
            continue;
        }
        result.stores.at(copy.result)
            .notes.push_back(databaseLogNote(logName) +
                             (log.deleted ? " (the log is deleted)" : ""));
    }
}

// The order of the phases matters: find, copy and check stores, then mailboxes, then single files,
// and only then repair. `going` turns false at the first stop or output failure and makes the
// later phases fall through to the common end.
UndeleteResult Undelete::run() {
    observer.progress(0, "Looking for file systems");
    systems = std::make_unique<OpenFileSystems>(disk);
    result.volumes = systems->volumes();
    if (result.volumes.empty()) {
        result.noFileSystem = true;
        noteUnreadableSectors();
        return result;
    }
    observer.progress(2, "Looking for IncrediMail files");
    result.files = findStoreFiles(
        *systems, control,
        [this](const FoundFile&) { observer.progress(5, "Looking for IncrediMail files"); },
        &databaseLogs);
    // Asked before the output folder is opened, so a stop during the search leaves nothing behind
    // on the output.
    if (stopAsked()) {
        result.stopped = true;
        noteUnreadableSectors();
        return result;
    }

    std::string failure;
    const std::optional<OutputFolder> root = OutputFolder::open(request.outputFolder, &failure);
    std::optional<OutputFolder> filesRoot =
        root ? root->subfolder("files", true, &failure) : std::nullopt;
    if (!filesRoot) {
        outputFailed(root ? root->path() / "files" : request.outputFolder, failure);
        noteUnreadableSectors();
        return result;
    }
    for (const FoundFile& file : result.files) {
        bytesToCopy += file.problem.isNone() ? file.size : 0;
    }

    // IncrediMail 2 stores first, each into a folder of its own; then mailboxes, each pair
    // under names numbered alike; then the rest one by one.
    std::vector<StoreCopy> storeCopies;
    // By index in `result.files`: files that a store's copy takes care of, so that the later steps
    // do not copy them again on their own.
    std::vector<bool> inStore(result.files.size(), false);
    for (DatabaseStore& store : groupDatabaseStores(result.files)) {
        inStore[store.database] = true;
        for (const StoreMember& member : store.members) {
            inStore[member.file] = true;
        }
        StoreCopy& copy = storeCopies.emplace_back();
        copy.store = std::move(store);
    }
    bool going = true;
    // Each store is checked straight after its copying. Once `going` is false the remaining stores
    // are neither copied nor checked, and so get no entry in the result.
    for (StoreCopy& copy : storeCopies) {
        going = going && recoverStore(copy, *filesRoot);
        if (going) {
            checkStoreCopy(copy, result, control);
            noteDatabaseLogs(copy);
        }
    }
    std::vector<MailboxPair> pairs = pairMailboxes(result.files);
    // Drops only lone message files that belong to a store; a pair with an index is still handled
    // as a mailbox.
    std::erase_if(pairs, [&inStore](const MailboxPair& pair) {
        return !pair.index && pair.messageFile && inStore[*pair.messageFile];
    });
    // A database that places no mail (damaged past reading, or not recovered) leaves its
    // message files and its mails' own files to be read on their own, as copied already.
    std::vector<MailboxPair> unplaced;
    for (const StoreCopy& copy : storeCopies) {
        // The test of `going` is needed: a store that was never checked has an empty catalog as
        // well, and its `result` is still 0, so the note below would land on another store or find
        // none.
        if (!going || !copy.catalog.headers.empty()) {
            continue;
        }
        const std::size_t before = unplaced.size();
        for (const StoreMember& member : copy.store.members) {
            const FoundFile& file = result.files[member.file];
            if ((file.kind == StoreFileKind::MessageFile ||
                 file.kind == StoreFileKind::OwnMessage) &&
                !file.outputPath.empty()) {
                unplaced.push_back({std::nullopt, member.file});
                unplacedFiles.insert(member.file);
            }
        }
        if (unplaced.size() > before) {
            result.stores.at(copy.result)
                .notes.push_back("the database places no mail: its message files and mails' "
                                 "own files are read on their own");
        }
    }
    for (const MailboxPair& pair : unplaced) {
        checkCopies(pair);
    }
    for (const MailboxPair& pair : pairs) {
        std::vector<std::size_t> group;
        // The index has to come first, since the limit for the message file is read from the
        // index's finished copy.
        for (const auto& member : {pair.index, pair.messageFile}) {
            if (member) {
                group.push_back(*member);
            }
        }
        going = going && recoverGroup(group, *filesRoot);
        if (going) {
            checkCopies(pair);
        }
    }
    // Attachments must be copied before the repair starts, because the repair looks for them
    // beside the mailbox's copy.
    for (std::size_t i = 0; going && i < result.files.size(); ++i) {
        const StoreFileKind kind = result.files[i].kind;
        if (!inStore[i] &&
            (kind == StoreFileKind::AddressBook || kind == StoreFileKind::Attachment)) {
            going = recoverGroup({i}, *filesRoot);
            if (going && kind == StoreFileKind::AddressBook) {
                checkAddressBook(result.files[i]);
            }
        }
    }

    observer.progress(90, "Repairing the recovered files");
    for (const StoreCopy& copy : storeCopies) {
        // The repair steps return nothing, so a failure in the step before shows only in
        // `result.outputFailure`.
        if (!going || result.outputFailure || stopAsked()) {
            going = false;
            break;
        }
        repairStoreCopy(copy, *root, control, result);
    }
    // Placed in front only now, after the copying loop over `pairs`, which would have copied these
    // files a second time.
    pairs.insert(pairs.begin(), unplaced.begin(), unplaced.end());
    for (const MailboxPair& pair : pairs) {
        if (!going || result.outputFailure || stopAsked()) {
            going = false;
            break;
        }
        repairMailbox(pair, *root);
    }
    // There is no test of `inStore` here: an address book copied along with a store is repaired by
    // this loop too.
    for (std::size_t i = 0; going && i < result.files.size(); ++i) {
        if (result.files[i].kind == StoreFileKind::AddressBook) {
            going = !result.outputFailure && !stopAsked();
            if (going) {
                repairAddressBook(i, *root);
            }
        }
    }
    // `going` is false for both reasons; an output failure is reported as such and not as a stop
    // as well.
    result.stopped = !going && !result.outputFailure;
    noteUnreadableSectors();
    observer.progress(100, "Done");
    return result;
}

} // namespace

// The whole run lives in this one expression, so the file systems and the image are closed before
// the caller gets the result. The constructor throws when libtsk refuses the range, for instance
// an empty one.
UndeleteResult undeleteStoreFiles(const UndeleteRequest& request, SectorReader& reader,
                                  UndeleteObserver& observer, RunControl* control) {
    return Undelete(request, reader, observer, control).run();
}

// A cut copy can still be proven: what is missing is missing, but the bytes that are there are the
// file's own. Other damage leaves that open. A file that was not recovered is never proven,
// whatever its flags say.
bool provenCopy(const FoundFile& file) {
    return file.bytesTrusted && !file.failedFormatCheck &&
           (file.state == FileState::Intact ||
            (file.state == FileState::Damaged && isCutProblem(file.problem.kind)));
}

std::string_view fileStateName(FileState state) {
    switch (state) {
    case FileState::Intact:
        return "intact";
    case FileState::Damaged:
        return "damaged";
    case FileState::NotRecovered:
        return "not recovered";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string_view storeFileKindName(StoreFileKind kind) {
    switch (kind) {
    case StoreFileKind::MailIndex:
        return "message index";
    case StoreFileKind::MessageFile:
        return "message file";
    case StoreFileKind::AddressBook:
        return "address book";
    case StoreFileKind::Attachment:
        return "attachment";
    case StoreFileKind::StoreDatabase:
        return "store database";
    case StoreFileKind::OwnMessage:
        return "message";
    }
    return "";
}

} // namespace kelvane
