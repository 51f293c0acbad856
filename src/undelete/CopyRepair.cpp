#include "undelete/CopyRepair.h"

#include "repair/AddressBookRepair.h"
#include "repair/MailListing.h"
#include "repair/MessageStore.h"
#include "repair/SaveMails.h"

#include <numeric>

namespace kelvane {

std::optional<OutputFolder>
madeFolder(const OutputFolder& root, const std::vector<std::string>& levels, std::string& failure) {
    std::optional<OutputFolder> folder = root.subfolder(levels.front(), true, &failure);
    for (std::size_t level = 1; folder && level < levels.size(); ++level) {
        folder = folder->subfolder(levels[level], true, &failure);
    }
    return folder;
}

bool repairMailboxCopy(const std::filesystem::path& source, const OutputFolder& folder,
                       RunControl* control, RepairedMailbox& repaired) {
    MailResults mails;
    SilentRepairView view;
    // Each mailbox's folder numbers its mails from eml0, whatever came before it.
    MessageNumbers numbers;
    MailListing listing(mails, view, numbers, folder.path());
    listing.control = control;
    const MessageStoreResult listed = readMessageStore(source, listing);
    if (listed.outcome == MessageStoreOutcome::Stopped) {
        return false;
    }
    if (listed.outcome != MessageStoreOutcome::Completed) {
        repaired.problem = {FileProblemKind::MailboxCutShort, 0, 0, 0, 0, {}};
    }
    repaired.notMails = listed.notMails;
    std::vector<std::size_t> rows(mails.rowCount());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    const SaveResult saved =
        saveTickedRows(mails, rows, {listing.messageFilePath, folder.path()}, view, control);
    for (const SavedFile& file : saved.mailFiles) {
        repaired.mails.push_back(file.path);
    }
    repaired.attachments = saved.attachmentFiles.size();
    if (!saved.failures.empty() && repaired.problem.isNone()) {
        repaired.problem = {FileProblemKind::SaveFailed,
                            0,
                            0,
                            0,
                            0,
                            saved.failures.front().path.string() + ": " +
                                saved.failures.front().reason};
    }
    // A failure at a path in the mail folder is the folder's, not the copy's.
    const std::string mailFolder = folder.path().string() + "/";
    for (const SaveFailure& failure : saved.failures) {
        if (!repaired.outputFailure && failure.path.string().starts_with(mailFolder)) {
            repaired.outputFailure = OutputFailure{failure.path, failure.reason};
        }
    }
    return !saved.stopped;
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
    repaired.contacts = contacts.contacts().size();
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
