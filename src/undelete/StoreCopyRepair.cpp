/*
 * Checks the recovered copy of one mail store, then repairs it into separate outputs for proven
 * and unproven mails. checkStoreCopy has to run first: it fills the copy's path lookup, its
 * catalog and the position of its entry in result.stores, and marks format faults on the found
 * files. repairStoreCopy relies on all of these to judge each mail, and runs the repair at most
 * twice over the same copy, with opposite filters. Both runs add their mails and mailboxes to the
 * same result.
 */
#include "undelete/StoreCopyRepair.h"

#include "platform/StoreDatabase.h"
#include "repair/RepairView.h"
#include "repair/SourceFile.h"
#include "repair/StoreRepair.h"
#include "undelete/CopyRepair.h"
#include "undelete/RecoveredNames.h"
#include "undelete/StoreChecks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace kelvane {

namespace {

// The member that holds the mail: its folder's message file, or its own file.
const StoreMember* memberFor(const StoreCopy& copy, const StoreContainer& container,
                             const StoreHeader& header) {
    // Location 0 means the message file shared by the folder: the fileName "Inbox" gives
    // "Inbox.imm". Any other location leads to a file of the mail's own, four levels deep, with
    // the location and the id as the two middle levels, such as "3" and "17".
    std::vector<std::string> wanted;
    if (header.location == 0) {
        if (!container.fileName) {
            return nullptr;
        }
        wanted = {*container.fileName + ".imm"};
    } else {
        wanted = {std::string(ownMessagesFolder), std::to_string(header.location),
                  std::to_string(header.id), std::string(ownMessageFileName)};
    }
    // The keys were lowered when checkStoreCopy filled the map, so the path is lowered here too.
    // Null means that the store has no member at that path; otherwise the pointer goes into
    // copy.store.members and lives as long as that list.
    const auto found = copy.memberByPath.find(withoutLetterCase(joinedLevels(wanted)));
    return found != copy.memberByPath.end() ? &copy.store.members.at(found->second) : nullptr;
}

// A mail is proven when the database that places it is, and so are the bytes it lies in.
bool mailProven(const UndeleteResult& result, const StoreCopy& copy,
                const StoreContainer& container, const StoreHeader& header) {
    if (!provenCopy(result.files[copy.store.database])) {
        return false;
    }
    const StoreMember* member = memberFor(copy, container, header);
    if (member == nullptr) {
        return false;
    }
    const FoundFile& file = result.files[member->file];
    // In a shared message file only the mail's own range is asked about, so a fault elsewhere need
    // not count against it. A file of its own holds just this mail and is judged as a whole.
    return header.location == 0 ? bytesProven(file, header.messageOffset, header.messageSize)
                                : provenCopy(file);
}

void storePart(const StoreCopy& copy, const OutputFolder& root, bool whole, RunControl* control,
               std::set<std::int64_t>& countedFolders, UndeleteResult& result) {
    std::vector<std::string> levels = copy.levels;
    // Each insertion goes to the front, so "damaged" ends up before "mails", and the store's own
    // levels come last.
    levels.insert(levels.begin(), "mails");
    if (!whole) {
        levels.insert(levels.begin(), "damaged");
    }
    RepairedStore& store = result.stores.at(copy.result);
    std::string failure;
    const std::optional<OutputFolder> folder = madeFolder(root, levels, failure);
    if (!folder) {
        // The first output failure is the one kept. Once it is set, repairStoreCopy does not start
        // the damaged part.
        if (!result.outputFailure) {
            result.outputFailure = OutputFailure{root.path() / joinedLevels(levels), failure};
        }
        return;
    }
    SilentRepairView view;
    const StoreRepairResult repaired =
        repairStore(copy.folder, *folder, DeletedMails::Include, view, control,
                    [&](const StoreContainer& container, const StoreHeader& header) {
                        // One run passes the proven mails and the other the rest. The states of
                        // the found files must stay the same between the two, or a mail could land
                        // in both outputs or in neither.
                        return mailProven(result, copy, container, header) == whole;
                    });
    // A reason noted by the check or by the first run is not overwritten.
    if (store.failure.empty()) {
        store.failure = repaired.failure;
    }
    // The notes were taken from the same database when the copy was checked; the copy's
    // folder holds no log and no second database for the repair to name.
    for (const StoreMailbox& mailbox : repaired.mailboxes) {
        RepairedMailbox part;
        part.indexFile = copy.store.database;
        part.wholeCopies = whole;
        part.mailFolder = mailbox.outputFolder;
        part.container = joinedLevels(mailbox.folderPath);
        part.attachments = mailbox.attachmentsSaved;
        // Stays empty when no mail of this mailbox was written, and the folder is then not
        // counted.
        std::optional<std::int64_t> containerId;
        for (const StoreMail& mail : mailbox.mails) {
            if (mail.emlPath.empty() || !mail.header) {
                continue;
            }
            containerId = mail.header->containerId;
            const StoreMember* member =
                memberFor(copy, copy.catalog.containers.at(mail.header->containerId), *mail.header);
            // The lists filled from here on run in parallel: each written mail adds one entry to
            // every one of them, so an index means the same mail throughout.
            part.mails.push_back(mail.emlPath.filename().string());
            // Offset and size make sense only in a shared message file; a mail with its own file
            // gets 0 for both.
            part.mailOffsets.push_back(mail.header->location == 0 ? mail.header->messageOffset : 0);
            part.mailBytes.push_back(mail.header->location == 0 ? mail.header->messageSize : 0);
            // The database stands in when no member is found, which keeps this list as long as the
            // others.
            part.mailFiles.push_back(member != nullptr ? member->file : copy.store.database);
            part.mailHeaders.push_back(mail.header->id);
            part.mailsMarkedDeleted.push_back(mail.header->isDeleted);
        }
        if (!mailbox.failures.empty()) {
            std::string detail;
            for (const std::string& line : mailbox.failures) {
                detail += (detail.empty() ? "" : "; ") + line;
            }
            part.problem = {FileProblemKind::SaveFailed, 0, 0, 0, 0, detail};
        }
        store.mails += part.mails.size();
        // A folder whose mails are split into whole and damaged ones counts once.
        if (containerId && countedFolders.insert(*containerId).second) {
            ++store.folders;
        }
        result.mailboxes.push_back(std::move(part));
    }
    // Passes the stop on to the whole run, beyond this one repair.
    if (repaired.stopped && control != nullptr) {
        control->requestStop();
    }
}

} // namespace

// Checks the copies as far as their formats allow: the database's header and size and that it
// reads as a store; each message file against the mails the database places in it; each
// mail's own file for a header line.
void checkStoreCopy(StoreCopy& copy, UndeleteResult& result, RunControl* control) {
    for (std::size_t i = 0; i < copy.store.members.size(); ++i) {
        // When two paths differ only in letter case, emplace keeps the first member and ignores
        // the second.
        copy.memberByPath.emplace(withoutLetterCase(joinedLevels(copy.store.members[i].levels)), i);
    }
    RepairedStore& store = result.stores.emplace_back();
    // A position is kept rather than a reference, because adding another store later may move the
    // entries.
    copy.result = result.stores.size() - 1;
    store.database = copy.store.database;
    store.copyFolder = copy.folder;
    FoundFile& database = result.files[copy.store.database];
    // The catalog stays empty in this case, and repairStoreCopy returns at once on the same
    // condition.
    if (copy.folder.empty()) {
        store.failure = "the database could not be recovered";
        return;
    }
    // This check comes before the reading of the catalog so that its reason stays: once the
    // database is Damaged, the StoreUnreadable call below no longer replaces the problem.
    if (std::optional<SourceFile> bytes = SourceFile::open(database.outputPath)) {
        applyFormatCheck(database, storeDatabaseProblem(*bytes));
    }
    std::string failure;
    if (std::unique_ptr<StoreDatabase> opened = openStoreDatabase(database.outputPath, failure)) {
        copy.catalog = readStoreCatalog(*opened, control);
        failure = copy.catalog.failure;
    }
    store.version = copy.catalog.version;
    store.notes = copy.catalog.notes;
    if (!failure.empty()) {
        store.failure = failure;
    }
    // A stop says nothing of the copy.
    if (!failure.empty() && !copy.catalog.stopped) {
        applyFormatCheck(database,
                         FileProblem{FileProblemKind::StoreUnreadable, 0, 0, 0, 0, failure});
    }
    // Collected over all the headers first, so that containers whose file names differ only in
    // letter case share one list and each message file is checked once against all its mails.
    std::map<std::string, std::vector<MessageExtent>> inMessageFiles; // by lowered file name
    for (const StoreHeader& header : copy.catalog.headers) {
        const StoreContainer& container = copy.catalog.containers.at(header.containerId);
        if (header.location == 0 && container.fileName) {
            inMessageFiles[withoutLetterCase(*container.fileName + ".imm")].push_back(
                {header.messageOffset, header.messageSize, MessageOrigin::IndexWalk});
        }
    }
    for (const StoreMember& member : copy.store.members) {
        FoundFile& file = result.files[member.file];
        std::optional<SourceFile> bytes =
            file.outputPath.empty() ? std::nullopt : SourceFile::open(file.outputPath);
        // A member that was not written or cannot be opened keeps the state it had.
        if (!bytes) {
            continue;
        }
        if (file.kind == StoreFileKind::OwnMessage) {
            applyFormatCheck(file, loneMessageFileProblem(*bytes));
        } else if (file.kind == StoreFileKind::MessageFile) {
            const auto mails = inMessageFiles.find(withoutLetterCase(member.levels.back()));
            // A message file in which the catalog places no mail is left unchecked.
            if (mails != inMessageFiles.end()) {
                applyRecordFaults(file, storeMessageFileFaults(*bytes, mails->second));
            }
        }
    }
}

// The proven mails go under "mails", the others under "damaged/mails", each in the folder
// of its container below the store's own path.
void repairStoreCopy(const StoreCopy& copy, const OutputFolder& root, RunControl* control,
                     UndeleteResult& result) {
    if (copy.folder.empty()) {
        return;
    }
    // Shared by both runs, so that a folder met in the second is known from the first.
    std::set<std::int64_t> countedFolders;
    bool anyWhole = false;
    bool anyDamaged = false;
    // Finds out beforehand which groups have any mails, so that no output folder is made for an
    // empty one. A catalog without headers makes neither.
    for (const StoreHeader& header : copy.catalog.headers) {
        const bool proven =
            mailProven(result, copy, copy.catalog.containers.at(header.containerId), header);
        anyWhole = anyWhole || proven;
        anyDamaged = anyDamaged || !proven;
    }
    if (anyWhole) {
        storePart(copy, root, true, control, countedFolders, result);
    }
    // The damaged part is skipped after an output failure, as it would write below the same root,
    // and when the checkpoint says not to go on. Without a control there is nothing to ask.
    if (anyDamaged && !result.outputFailure && (control == nullptr || control->checkpoint())) {
        storePart(copy, root, false, control, countedFolders, result);
    }
}

} // namespace kelvane
