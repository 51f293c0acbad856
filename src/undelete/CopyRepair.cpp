/*
 * Runs the repair code over recovered copies and translates its outcomes into the fields of the
 * repaired records. A mailbox is first listed whole in memory, then saved in slices, each slice's
 * files and failures being added to the record before the next starts. An address book takes a
 * single call, whose result is split between a problem of the copy and a failure of the output
 * folder.
 */
#include "undelete/CopyRepair.h"

#include "repair/AddressBookRepair.h"
#include "repair/MailListing.h"
#include "repair/MessageStore.h"
#include "repair/SaveMails.h"

#include <algorithm>
#include <numeric>

namespace kelvane {

std::optional<OutputFolder>
madeFolder(const OutputFolder& root, const std::vector<std::string>& levels, std::string& failure) {
    // A level that fails leaves `folder` empty, which ends the loop; `failure` then holds that
    // level's reason, and the levels made before it stay on disk.
    std::optional<OutputFolder> folder = root.subfolder(levels.front(), true, &failure);
    for (std::size_t level = 1; folder && level < levels.size(); ++level) {
        folder = folder->subfolder(levels[level], true, &failure);
    }
    return folder;
}

namespace {

// The first failure is the mailbox's problem; a failure at a path in the mail folder is the
// folder's, not the copy's.
void noteSaveFailures(const SaveResult& saved, const OutputFolder& folder,
                      RepairedMailbox& repaired) {
    if (!saved.failures.empty() && repaired.problem.isNone()) {
        repaired.problem = {FileProblemKind::SaveFailed,
                            0,
                            0,
                            0,
                            0,
                            saved.failures.front().path.string() + ": " +
                                saved.failures.front().reason};
    }
    // The closing slash keeps a sibling with a longer name out: with the folder /out/box, a
    // failure at /out/box2/eml0 does not match.
    const std::string mailFolder = folder.path().string() + "/";
    for (const SaveFailure& failure : saved.failures) {
        if (!repaired.outputFailure && failure.path.string().starts_with(mailFolder)) {
            repaired.outputFailure = OutputFailure{failure.path, failure.reason};
        }
    }
}

} // namespace

bool repairMailboxCopy(const std::filesystem::path& source, const OutputFolder& folder,
                       RunControl* control, RepairedMailbox& repaired,
                       const std::function<bool(const MailItem&)>& wanted) {
    MailResults mails;
    SilentRepairView view;
    // Each mailbox's folder numbers its mails from eml0, whatever came before it.
    MessageNumbers numbers;
    MailListing listing(mails, view, numbers, folder.path());
    listing.control = control;
    const MessageStoreResult listed = readMessageStore(source, listing);
    if (listed.outcome == MessageStoreOutcome::Stopped) {
        // Nothing has been saved or noted in `repaired` at this point.
        return false;
    }
    // The mails listed before the cut are still saved. As the problem is set here first, a later
    // save failure does not replace it.
    if (listed.outcome != MessageStoreOutcome::Completed) {
        repaired.problem = {FileProblemKind::MailboxCutShort, 0, 0, 0, 0, {}};
    }
    repaired.notMails = listed.notMails;
    // Saved a slice of rows at a time, so that the paths of the files written are held for
    // one slice only, however many mails the mailbox has.
    constexpr std::size_t rowsPerSlice = 1024;
    std::vector<std::size_t> rows;
    bool stopped = false;
    for (std::size_t first = 0; first < mails.rowCount() && !stopped; first += rowsPerSlice) {
        // The last slice takes what is left: 2500 rows go as 1024, 1024 and 452.
        rows.resize(std::min(rowsPerSlice, mails.rowCount() - first));
        std::iota(rows.begin(), rows.end(), first);
        if (wanted) {
            // Dropping rows leaves the others with their numbers in the whole listing, which is
            // what saveTickedRows and the lookups by file.row go by.
            std::erase_if(rows, [&](std::size_t row) { return !wanted(mails.mails()[row]); });
        }
        const SaveResult saved =
            saveTickedRows(mails, rows, {listing.messageFilePath, folder.path()}, view, control);
        // The files a stopped slice did write are still recorded below, before the loop ends.
        stopped = saved.stopped;
        // The three lists grow together, so one index gives a mail's name, its offset in the
        // message file and its length.
        for (const SavedFile& file : saved.mailFiles) {
            repaired.mails.push_back(file.path.filename().string());
            repaired.mailOffsets.push_back(mails.mails()[file.row].start);
            repaired.mailBytes.push_back(mails.mails()[file.row].size);
        }
        repaired.attachments += saved.attachmentFiles.size();
        noteSaveFailures(saved, folder, repaired);
    }
    return !stopped;
}

void repairAddressBookCopy(const std::filesystem::path& source, const OutputFolder& folder,
                           RunControl* control, RepairedAddressBook& repaired) {
    ContactResults contacts;
    SilentRepairView view;
    const AddressBookResult listed =
        repairAddressBook(source, folder.path(), contacts, view, control);
    if (listed.listingWritten) {
        repaired.listing = listed.listingPath;
    }
    // Set whatever the outcome, so a listing cut short still reports the contacts read up to then.
    repaired.contacts = contacts.contacts().size();
    // These two outcomes concern the place written to, so they are noted as an output failure as
    // well as the problem below. Without a listing path the folder stands in for it.
    if (listed.outcome == AddressBookOutcome::ListingNotCreated ||
        listed.outcome == AddressBookOutcome::WriteFailed) {
        repaired.outputFailure = OutputFailure{
            listed.listingPath.empty() ? folder.path() : listed.listingPath, listed.reason};
    }
    if (listed.outcome != AddressBookOutcome::Completed) {
        repaired.problem = {FileProblemKind::ListingCutShort, 0, 0, 0, 0, listed.reason};
    }
}

} // namespace kelvane
