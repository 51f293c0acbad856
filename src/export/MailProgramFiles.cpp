#include "export/MailProgramFiles.h"

#include "export/MailExport.h"
#include "platform/OutputFolder.h"

#include <optional>

namespace kelvane {

namespace {

// A results folder saved into again and again gets an export each time, up to this many.
constexpr int maxMailProgramFolders = 100;

std::string folderName(int number) {
    std::string name(mailProgramFolderName);
    return number == 1 ? name : name + "-" + std::to_string(number);
}

// The first export folder that holds no earlier export, made; nothing with the reason when
// none can be.
std::optional<OutputFolder> freshExportFolder(const OutputFolder& root, std::string& failure) {
    for (int number = 1; number <= maxMailProgramFolders; ++number) {
        const std::string name = folderName(number);
        std::optional<OutputFolder> folder = root.subfolder(name, true, &failure);
        if (!folder) {
            return std::nullopt;
        }
        if (!folder->holds(mboxFolderName) && !folder->holds(emlFolderName) &&
            !folder->holds(contactsFolderName) && !folder->holds("address-books")) {
            return folder;
        }
    }
    failure = (root.path() / folderName(maxMailProgramFolders)).string() +
              " and the folders before it hold earlier exports";
    return std::nullopt;
}

void tally(const ExportSummary& summary, MailProgramFiles& written) {
    if (summary.outcome != ExportOutcome::Completed && !summary.reason.empty()) {
        written.problems.push_back(summary.reason);
    }
    written.stopped = written.stopped || summary.outcome == ExportOutcome::Stopped;
    if (summary.isWalkCut) {
        // Results the walk did not reach are results a mail program never gets.
        written.problems.push_back(!summary.walkFailure.empty()
                                       ? summary.walkFailure
                                       : "the results go deeper or further than the export "
                                         "looks; what lies beyond was not exported");
        written.failed = true;
    }
    written.failed = written.failed || (summary.outcome != ExportOutcome::Completed &&
                                        summary.outcome != ExportOutcome::Stopped);
    for (const MailboxExport& mailbox : summary.mailboxes) {
        written.mailboxes += mailbox.mboxWritten ? 1 : 0;
        written.mails += mailbox.mails;
        for (const std::string& missing : mailbox.missingAttachments) {
            written.problems.push_back("attachment missing: " + missing);
        }
        for (const std::string& leftOut : mailbox.attachmentsLeftOut) {
            written.problems.push_back("attachment left out: " + leftOut);
        }
        written.failed = written.failed || !mailbox.failures.empty();
        written.problems.insert(written.problems.end(), mailbox.failures.begin(),
                                mailbox.failures.end());
    }
    for (const AddressBookExport& book : summary.addressBooks) {
        written.addressBooks += book.isWritten ? 1 : 0;
        written.failed = written.failed || !book.failures.empty();
        written.problems.insert(written.problems.end(), book.failures.begin(), book.failures.end());
    }
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

} // namespace

MailProgramFiles writeMailProgramFiles(const std::filesystem::path& results, ResultsLayout layout,
                                       RunControl* control) {
    MailProgramFiles written;
    std::string failure;
    const std::optional<OutputFolder> root = OutputFolder::open(results, &failure);
    std::optional<OutputFolder> folder = root ? freshExportFolder(*root, failure) : std::nullopt;
    if (!folder) {
        written.problems.push_back(failure);
        written.failed = true;
        return written;
    }
    written.folder = folder->path();
    // Told by the caller, not guessed from the folders: a rescue whose mails were all damaged
    // has no "mails" folder, and its "damaged" mails and store copies must not be taken.
    if (layout == ResultsLayout::Saved) {
        tally(exportMailboxes(results, *folder, {}, control), written);
        return written;
    }
    if (isDirectory(results / "mails")) {
        tally(exportMailboxes(results / "mails", *folder, {}, control), written);
    }
    if (isDirectory(results / "contacts")) {
        // The rescue's contacts have a tree of their own, beside the mails'.
        if (std::optional<OutputFolder> books =
                folder->subfolder("address-books", true, &failure)) {
            tally(exportMailboxes(results / "contacts", *books, {}, control), written);
        } else {
            written.problems.push_back(failure);
            written.failed = true;
        }
    }
    return written;
}

} // namespace kelvane
