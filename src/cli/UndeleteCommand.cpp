// `kelvane undelete`: the IncrediMail files that a disk's file systems still know of, deleted
// or not, recovered whole through the file systems and repaired into mails and contact
// listings, with a progress bar, a table of what was found and the report entry.
#include "cli/ChosenDisk.h"
#include "cli/CliContext.h"
#include "cli/InterruptStopsRun.h"
#include "cli/JsonWriter.h"
#include "cli/ProgressBar.h"
#include "cli/RawSearchRun.h"
#include "cli/TextTable.h"
#include "cli/Utf8.h"
#include "platform/DevicePath.h"
#include "platform/FolderPath.h"
#include "report/ReportLog.h"
#include "undelete/Undelete.h"
#include "undelete/UndeleteTexts.h"

#include <algorithm>
#include <iostream>

namespace kelvane::cli {

namespace {

// Passes the engine's progress on to the bar. It keeps only a reference, so the bar has to be
// created first and outlive it.
class BarObserver final : public UndeleteObserver {
public:
    explicit BarObserver(ProgressBar& bar) : bar(bar) {}
    void progress(int percent, std::string_view status) override { bar.update(percent, status); }

private:
    ProgressBar& bar;
};

// The state alone when there is no reason, otherwise both as "state: reason". The text table and
// the list of damaged files below it use the same wording.
std::string stateText(const FoundFile& file) {
    std::string text(fileStateName(file.state));
    const std::string reason = fileProblemText(file.problem);
    return reason.empty() ? text : text + ": " + reason;
}

// A path from the disk as a JSON field; one that is no UTF-8 also as its exact bytes in
// base64 under `<name>Bytes`, so that a script can open every file it is told about.
std::string fileJson(const UndeleteResult& result, const FoundFile& file) {
    // The array takes ready-made JSON, so sector numbers go in bare, while names have to pass
    // through jsonString first.
    JsonArray unreadable;
    for (const std::uint64_t sector : file.unreadableSectors) {
        unreadable.add(std::to_string(sector));
    }
    JsonObject object;
    // file.volume is a position in result.volumes, so that list must keep its order; at() throws
    // std::out_of_range for a position that does not exist.
    object.field("volume", result.volumes.at(file.volume).folderName);
    pathField(object, "path", file.path);
    object.field("kind", storeFileKindName(file.kind))
        .field("deleted", file.deleted)
        .field("size", file.size)
        .field("state", fileStateName(file.state))
        .field("reason", fileProblemText(file.problem));
    // pathField takes the object itself and may add a second field, so the chain of plain fields
    // is interrupted here and picked up again below.
    pathField(object, "output", file.outputPath.string());
    return object.field("bytesWritten", file.bytesWritten)
        .rawField("unreadableSectors", unreadable.str())
        .str();
}

// One repaired mailbox as a JSON object. The optional fields (container, mailsBytes,
// markedDeleted) are left out when they have nothing to tell, so a script has to test for them.
std::string mailboxJson(const UndeleteResult& result, const RepairedMailbox& mailbox) {
    JsonArray mails;
    // Filled alongside `mails` in the same order, so entry i of both arrays is the same path. It
    // has to be collected from the start, because a path that is no UTF-8 may turn up only at the
    // last mail.
    JsonArray mailBytes;
    bool allUtf8 = true;
    for (const std::string& name : mailbox.mails) {
        const std::string mail = (mailbox.mailFolder / name).string();
        mails.add(jsonString(mail));
        mailBytes.add(jsonString(base64(mail)));
        allUtf8 = allUtf8 && isUtf8(mail);
    }
    JsonObject object;
    pathField(object, "source", result.files.at(mailbox.indexFile).path);
    if (!mailbox.container.empty()) {
        pathField(object, "container", mailbox.container);
    }
    pathField(object, "folder", mailbox.mailFolder.string());
    object.rawField("mails", mails.str());
    // One bad path is enough to add the whole array of exact bytes; leaving out the good ones
    // would break the match by position.
    if (!allUtf8) {
        object.rawField("mailsBytes", mailBytes.str());
    }
    // The marks run parallel to mailbox.mails, or are empty as a whole. A list that is shorter
    // than the mails but not empty makes at() throw.
    if (!mailbox.mailsMarkedDeleted.empty()) {
        JsonArray marked;
        for (std::size_t i = 0; i < mailbox.mails.size(); ++i) {
            if (mailbox.mailsMarkedDeleted.at(i)) {
                // These are the bare file names, whereas `mails` holds them joined with the
                // folder.
                marked.add(jsonString(mailbox.mails[i]));
            }
        }
        object.rawField("markedDeleted", marked.str());
    }
    return object.field("attachments", static_cast<std::uint64_t>(mailbox.attachments))
        .field("notMails", static_cast<std::uint64_t>(mailbox.notMails))
        .field("problem", fileProblemText(mailbox.problem))
        .str();
}

// One address book as a JSON object; book.file is a position in result.files, which gives the path
// of the source.
std::string addressBookJson(const UndeleteResult& result, const RepairedAddressBook& book) {
    JsonObject object;
    pathField(object, "source", result.files.at(book.file).path);
    pathField(object, "listing", book.listing.string());
    return object.field("contacts", static_cast<std::uint64_t>(book.contacts))
        .field("problem", fileProblemText(book.problem))
        .str();
}

// Builds the whole summary in memory and writes it as one line at the end. An exception on the
// way, such as a bad position caught by at(), therefore leaves no half-written object on stdout.
void printJson(const UndeleteResult& result, const std::optional<std::string>& report) {
    JsonArray volumes;
    for (const FoundVolume& volume : result.volumes) {
        volumes.add(JsonObject()
                        .field("name", volume.folderName)
                        .field("fileSystem", volume.fileSystem)
                        .field("firstSector", volume.firstSector)
                        .field("sectors", volume.sectorCount)
                        .str());
    }
    JsonArray files;
    for (const FoundFile& file : result.files) {
        files.add(fileJson(result, file));
    }
    JsonArray mailboxes;
    for (const RepairedMailbox& mailbox : result.mailboxes) {
        mailboxes.add(mailboxJson(result, mailbox));
    }
    JsonArray books;
    for (const RepairedAddressBook& book : result.addressBooks) {
        books.add(addressBookJson(result, book));
    }
    JsonArray stores;
    for (const RepairedStore& store : result.stores) {
        JsonArray notes;
        for (const std::string& note : store.notes) {
            notes.add(jsonString(note));
        }
        JsonObject object;
        // The path is added first, as pathField needs a named object; the remaining fields are
        // then chained on that same object and its text goes into the array.
        pathField(object, "database", result.files.at(store.database).path);
        stores.add(object.field("version", store.version)
                       .field("folders", static_cast<std::uint64_t>(store.folders))
                       .field("mails", static_cast<std::uint64_t>(store.mails))
                       .field("failure", store.failure)
                       .rawField("notes", notes.str())
                       .str());
    }
    JsonObject summary;
    // rawField takes the arrays as they are, already JSON; field would be the wrong call for them,
    // as it is the one used for plain values.
    summary.rawField("volumes", volumes.str())
        .field("noFileSystem", result.noFileSystem)
        .rawField("files", files.str())
        .rawField("mailboxes", mailboxes.str())
        .rawField("addressBooks", books.str())
        .rawField("stores", stores.str())
        .field("unreadableSectors", static_cast<std::uint64_t>(result.unreadableSectors))
        .field("stopped", result.stopped)
        .field("report", report.value_or(""));
    // Present only when writing failed, so its absence means that no output failure was recorded.
    // A missing report, by contrast, shows as an empty `report` field.
    if (result.outputFailure) {
        JsonObject failure;
        pathField(failure, "path", result.outputFailure->path.string());
        summary.rawField("outputFailure",
                         failure.field("reason", result.outputFailure->reason).str());
    }
    std::cout << summary.str() << '\n';
}

// Prints the table of files, then one line for each file, mailbox, store or address book that has
// more to say, then the totals. mailsWritten is passed in so that this total and the report use
// the same count.
void printText(const UndeleteResult& result, std::size_t mailsWritten,
               const std::optional<std::string>& report) {
    // The callback runs twice for each cell, so it only looks values up and changes nothing. Its
    // column numbers follow the order of the headers: 0 is the volume, and 4, the state, falls to
    // the default case.
    printTable(std::cout, {"Volume", "Path", "Deleted", "Size", "State"}, result.files.size(),
               [&](std::size_t row, std::size_t column) -> std::string {
                   const FoundFile& file = result.files[row];
                   switch (column) {
                   case 0:
                       return result.volumes.at(file.volume).folderName;
                   case 1:
                       return file.path; // the table shows every cell through printableText
                   case 2:
                       return file.deleted ? "yes" : "no";
                   case 3:
                       return std::to_string(file.size);
                   default:
                       return stateText(file);
                   }
               });
    // The table cuts long cells: the files that need a word are named again in full.
    // Names, reasons and paths hold names from the disk: each line is shown escaped.
    const auto line = [](const std::string& text) { std::cout << printableText(text) << '\n'; };
    for (const FoundFile& file : result.files) {
        // Intact files are fully told by their table row; only the others get a line of their own.
        if (file.state != FileState::Intact) {
            line(result.volumes.at(file.volume).folderName + "/" + file.path + ": " +
                 stateText(file));
        }
    }
    for (const RepairedMailbox& mailbox : result.mailboxes) {
        const std::string& container = mailbox.container;
        // The parts are joined in a fixed order, for example "path: container: 3 mail(s) in folder
        // (1 marked deleted), 2 piece(s) not a mail (problem)". Each optional part brings its own
        // separator, so leaving one out leaves no stray punctuation.
        std::string text = result.files.at(mailbox.indexFile).path +
                           (container.empty() ? "" : ": " + container) + ": " +
                           std::to_string(mailbox.mails.size()) + " mail(s)";
        if (!mailbox.mails.empty()) {
            text += " in " + mailbox.mailFolder.string();
        }
        // An empty list of marks counts as 0, so a mailbox without marks needs no case of its own.
        const auto marked = static_cast<std::size_t>(
            std::count(mailbox.mailsMarkedDeleted.begin(), mailbox.mailsMarkedDeleted.end(), true));
        if (marked > 0) {
            text += " (" + std::to_string(marked) + " marked deleted)";
        }
        if (mailbox.notMails > 0) {
            text += ", " + std::to_string(mailbox.notMails) + " piece(s) not a mail";
        }
        const std::string problem = fileProblemText(mailbox.problem);
        line(text + (problem.empty() ? "" : " (" + problem + ")"));
    }
    for (const RepairedStore& store : result.stores) {
        for (const std::string& text : repairedStoreLines(result, store)) {
            line(text);
        }
    }
    for (const RepairedAddressBook& book : result.addressBooks) {
        std::string text =
            result.files.at(book.file).path + ": " + std::to_string(book.contacts) + " contact(s)";
        // An empty listing path means that there is no listing to point to, so only the number of
        // contacts is shown.
        if (!book.listing.empty()) {
            text += " in " + book.listing.string();
        }
        const std::string problem = fileProblemText(book.problem);
        line(text + (problem.empty() ? "" : " (" + problem + ")"));
    }
    if (result.unreadableSectors > 0) {
        std::cout << "Unreadable sectors met: " << result.unreadableSectors << '\n';
    }
    std::cout << "Mails written: " << mailsWritten
              << "\nReport: " << report.value_or("(could not be written)") << '\n';
}

} // namespace

// Runs the command in a fixed order: prepare the disk and the job, recover under a progress bar,
// count, compose the report, print, and only then turn a failure into an exception. Printing comes
// before the throws so that a run that failed or was stopped still shows what it found and wrote.
int runUndelete(CliContext& context) {
    const UndeleteOptions& options = context.options.undelete;
    // Kept for the whole function: the reader is reached through it, and partitionLabel refers to
    // its member.
    const DiskRun chosen = prepareDiskRun(context, options);
    SectorReader& reader = chosen.disk.chain->sectors();
    const SectorRange range = chosen.range;
    const std::string& partitionLabel = chosen.partitionLabel;

    // A reference, not a copy: the count stored further down has to land in the same job that is
    // prepared here and handed to composeReport.
    RecoveryJob& job = currentRecoveryJob();
    prepareRawJob(job, context,
                  {options.disk, partitionLabel, range, options.outFolder, false, false});
    // Declared outside the block, because the block ends the bar, the interrupt handling and the
    // stop scope before anything is printed, while the result is still needed.
    UndeleteResult result;
    {
        ProgressBar bar;
        BarObserver observer(bar);
        // Created before the two objects built on it, so it is destroyed after them; swapping the
        // order would leave them with a control that is already gone.
        RunControl control;
        const InterruptStopsRun interrupt(control);
        const ReaderStopScope stopScope(reader, control); // a stop ends the readers' retries
        // The output folder is made absolute against the current directory, so the paths in the
        // result do not depend on where a reader of the output stands.
        result = undeleteStoreFiles(
            {chosen.disk.chain->devicePath(), range, std::filesystem::absolute(options.outFolder)},
            reader, observer, &control);
    }
    std::size_t mailsWritten = 0;
    for (const RepairedMailbox& mailbox : result.mailboxes) {
        mailsWritten += mailbox.mails.size();
    }
    std::size_t listingsWritten = 0;
    for (const RepairedAddressBook& book : result.addressBooks) {
        // A book without a listing path wrote no file and must not count as a recovered one.
        listingsWritten += book.listing.empty() ? 0 : 1;
    }
    // Mails and contact listings are counted together: 12 mails and 2 listings give 14. This must
    // be set before composeReport, which takes the job.
    job.filesRecovered = static_cast<int>(mailsWritten + listingsWritten);
    const std::optional<std::string> report = composeReport(job, context.settings, context.clock);
    // JSON is printed even when no file system was found, with `noFileSystem` set. The text form
    // prints nothing then, as the error below says it all.
    if (context.options.json) {
        printJson(result, report);
    } else if (!result.noFileSystem) {
        printText(result, mailsWritten, report);
    }
    // Only the first condition that holds is thrown, so the order ranks them: nothing to search, a
    // failed write, a stop, and last a missing report. A run that was stopped and also lost its
    // report is told as stopped.
    if (result.noFileSystem) {
        throw CommandError("no file system that can be read was found on " + partitionLabel +
                           " of disk " + std::to_string(options.disk) +
                           "; `kelvane recover mail` searches its sectors instead");
    }
    if (result.outputFailure) {
        throw CommandError("cannot write " + result.outputFailure->path.string() + ": " +
                           result.outputFailure->reason + "; " + std::to_string(mailsWritten) +
                           " mail(s) written before it are kept");
    }
    if (result.stopped) {
        throw CommandError("stopped: what was written before the stop is kept");
    }
    // Reached only when the recovery itself went through; the mails are on disk, yet the command
    // still fails, so a script notices that the report is missing.
    if (!report) {
        throw CommandError("the report could not be written into " + job.installFolder);
    }
    return 0;
}

} // namespace kelvane::cli
