// `kelvane repair mailbox` and `kelvane repair addressbook`: the file repair of the wizard's
// results dialog on the command line. The repair runs, the run's report is written, then the
// chosen mails are saved; the list goes to stdout as a table or as JSON.
#include "cli/CliContext.h"
#include "cli/InterruptStopsRun.h"
#include "cli/JsonWriter.h"
#include "cli/ProgressBar.h"
#include "cli/RepairPaths.h"
#include "cli/RowSelection.h"
#include "cli/TextTable.h"
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"
#include "repair/ContactResults.h"
#include "repair/MailColumns.h"
#include "repair/MailResults.h"
#include "repair/MessageStore.h"
#include "repair/RepairTexts.h"
#include "repair/ResultTexts.h"
#include "repair/SaveMails.h"
#include "report/ReportLog.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace kelvane::cli {

namespace {

// The repair's progress drawn on stderr; the rows are printed from the results once it ends.
class CommandLineView final : public RepairView {
public:
    // The view keeps a reference to the bar, so the bar must be declared before it and outlive it.
    explicit CommandLineView(ProgressBar& bar) : bar(bar) {}

    void setStatusText(std::string_view text) override {
        status = text;
        bar.update(percent, status);
    }
    void setProgress(int position) override {
        percent = position;
        bar.update(percent, status);
    }
    void rowsInserted(std::size_t, std::size_t) override {}
    void rowChanged(std::size_t) override {}
    void rowRemoved(std::size_t) override {}

private:
    ProgressBar& bar;
    // The last text and percent are both kept because each callback brings just one of them while
    // the bar is drawn from both: setProgress(40) redraws with the status set earlier.
    std::string status;
    int percent = 0;
};

// Every command other than RepairAddressBook counts as a mailbox repair, so a further repair
// command would need its own case here.
RepairKind kindOf(const CliContext& context) {
    return context.options.command == Command::RepairAddressBook ? RepairKind::AddressBook
                                                                 : RepairKind::Mailbox;
}

// The job's repair values, and the report entry the repair leaves when it completes.
RecoveryJob& prepareJob(CliContext& context) {
    const RepairOptions& repair = context.options.repair;
    // The path checks come first because they throw: a run refused here has neither changed the
    // job nor prepared a report folder. They also create the output folder when it is missing.
    checkRepairPaths(kindOf(context), repair.source, repair.outputFolder);
    RecoveryJob& job = currentRecoveryJob();
    fillRepairJob(job, kindOf(context), repair.source, repair.outputFolder,
                  installFolderOf(context).string());
    prepareReportFolder(job.installFolder);
    return job;
}

// False, said on stderr, when the report could not be written: the run then ends with 1.
bool writeReport(CliContext& context, const RecoveryJob& job) {
    if (!composeReport(job, context.settings, context.clock)) {
        std::cerr << "kelvane: cannot write a report into " << job.installFolder << '\n';
        return false;
    }
    return true;
}

// "eml3.eml to eml5.eml in FOLDER": the names a save used, which follow on from earlier runs.
std::string savedNames(const std::vector<SavedFile>& files, const std::filesystem::path& folder) {
    // The list must not be empty, since front() has no meaning on an empty vector;
    // runRepairMailbox tests for that before it calls. One file gives just its name, and more give
    // the first and the last, in the order of the list.
    std::string names = files.front().path.filename().string();
    if (files.size() > 1) {
        names += " to " + files.back().path.filename().string();
    }
    return names + " in " + folder.string();
}

std::string readFailureText(const std::filesystem::path& file, const ReadFailure& failure) {
    return "reading " + file.string() + " failed at offset " + std::to_string(failure.byteOffset);
}

// --- mailbox ---

// The rows `--save` names, as indices into the results.
std::vector<std::size_t> chosenRows(const MailResults& results, const RowSelection& selection) {
    // Rows in the selection count from 1, so row 5 of a list of 5 passes and row 6 is refused. One
    // row past the end refuses the whole selection instead of dropping that row.
    const std::size_t rows = results.rowCount();
    if (highestRow(selection) > rows) {
        throw UsageError("--save names row " + std::to_string(highestRow(selection)) +
                         ", but the list has " + std::to_string(rows) + " rows");
    }
    return selectedRows(selection, rows);
}

// What the index walk noticed, on stderr: notes are no failures and leave the status alone.
void printIndexNotes(const std::filesystem::path& index, const IndexFindings& findings) {
    for (const IndexNote& note : findings.notes) {
        std::cerr << "kelvane: note: " << printableText(index.filename().string()) << " record "
                  << note.recordNumber << " (offset " << note.byteOffset
                  << "): " << printableText(note.text) << '\n';
    }
    // The findings can count more notes than they hold. With 120 counted and 100 held, the last
    // line speaks of 20 more. The comparison also keeps the unsigned subtraction from wrapping
    // around.
    if (findings.noteCount > findings.notes.size()) {
        std::cerr << "kelvane: note: " << findings.noteCount - findings.notes.size()
                  << " more note(s) on " << printableText(index.filename().string()) << '\n';
    }
}

// The listing as JSON, written one mail at a time so that no copy of the whole list is held.
void printMailsJson(std::ostream& out, const MailResults& results, const SaveResult& saved) {
    // The outer braces, the array and its commas are written by hand around complete objects. A
    // comma goes before each mail but the first, so an empty list still gives a valid "mails": [].
    out << "{\"mails\": [";
    bool first = true;
    for (const MailItem& mail : results.mails()) {
        JsonArray attachments;
        for (const AttachmentItem& attachment : mail.attachments) {
            JsonObject object;
            object.field("name", attachment.name).field("size", attachment.byteLength);
            // The key appears only for an attachment that has such a text; the other attachment
            // keys are always there.
            if (!attachment.notRead.empty()) {
                object.field("notRead", attachment.notRead);
            }
            attachments.add(
                object.field("source", results.attachmentSource(attachment).string())
                    .field("target", results.attachmentTarget(mail, attachment).string())
                    .str());
        }
        JsonObject object;
        // A mail without a date gets an empty "date", so these keys are the same for every mail,
        // with or without an index record.
        object.field("from", mail.from)
            .field("date", mail.date.value_or(""))
            .field("start", mail.start)
            .field("size", mail.size)
            .field("emlName", results.emlPath(mail).string())
            .rawField("attachments", attachments.str());
        // What only the index knows: given when the mail's record was read.
        if (mail.indexRecord) {
            const IndexRecord& record = *mail.indexRecord;
            // The sender of the index record gets a key of its own, because "from" above already
            // holds the one of the mail item and the two may differ.
            object.field("deleted", record.isDeleted)
                .field("subject", record.subject)
                .field("to", record.to)
                .field("indexFrom", record.from)
                .field("sentTime", std::uint64_t{record.sentTime})
                .field("receivedTime", std::uint64_t{record.receivedTime});
        }
        out << (first ? "" : ", ") << object.str();
        first = false;
    }
    // When no save ran, the caller passes a default SaveResult and both counts are 0.
    out << "], \"saved\": "
        << JsonObject()
               .field("mails", static_cast<std::uint64_t>(saved.mailFiles.size()))
               .field("attachments", static_cast<std::uint64_t>(saved.attachmentFiles.size()))
               .str()
        << "}\n";
}

// The table, with a "Deleted" column when an index record of the list says whether its mail
// was deleted (a mailbox read without its index cannot say).
void printMailTable(const MailResults& results) {
    // These five headers take columns 0 to 4. "Deleted" has to be appended after them, because the
    // cell function below knows it as column 5.
    std::vector<std::string> headers{"Row", "From", "Date", "Attachment Name", "Attachment Size"};
    const bool showsDeleted =
        std::any_of(results.mails().begin(), results.mails().end(),
                    [](const MailItem& mail) { return mail.indexRecord.has_value(); });
    if (showsDeleted) {
        headers.emplace_back("Deleted");
    }
    printTable(std::cout, headers, results.rowCount(), [&](std::size_t row, std::size_t column) {
        // The number shown counts from 1 and is the one that --save takes; the row index itself
        // counts from 0.
        if (column == 0) {
            return std::to_string(row + 1);
        }
        // The answer stands once per mail, on the mail's own row. The other rows stay blank, as
        // does a mail without an index record in a list where some mails have one.
        if (column == 5) {
            const MailItem& mail = results.mailOfRow(row);
            return results.row(row).isMailRow() && mail.indexRecord
                       ? std::string(mail.isDeleted() ? "yes" : "no")
                       : std::string();
        }
        // Table column 1 is fromColumn, so column 3 becomes fromColumn + 2. The headers "From" to
        // "Attachment Size" must therefore keep the order of the mail list's own columns.
        return mailCellText(results, row, fromColumn + column - 1);
    });
}

// --- address book ---

// The contact column headers as JSON keys: a header that repeats gets " 2".
std::vector<std::string> contactKeys() {
    // Keys come out in column order, so keys[column] belongs to contactCellText(contact, column).
    // A header met for the second time gets " 2" and for the third time " 3"; without this, one
    // JSON object would hold the same key twice.
    std::vector<std::string> keys;
    std::map<std::string_view, int> seen;
    for (const std::string_view header : contactColumnHeaders()) {
        const int count = ++seen[header];
        keys.push_back(std::string(header) + (count > 1 ? " " + std::to_string(count) : ""));
    }
    return keys;
}

void printContactTable(const ContactResults& results) {
    const std::vector<ContactItem>& contacts = results.contacts();
    // Only the columns that hold a value somewhere; all 25 would not fit a terminal.
    std::vector<std::size_t> shown;
    // A column is kept at the first contact with a listed text in it, and the search for that
    // column ends there. Without contacts no column is kept, and the table has just its "Contact"
    // header.
    for (std::size_t column = 0; column < contactColumnCount; ++column) {
        for (const ContactItem& contact : contacts) {
            if (hasListedText(contactCellText(contact, column))) {
                shown.push_back(column);
                break;
            }
        }
    }
    std::vector<std::string> headers{"Contact"};
    for (const std::size_t column : shown) {
        headers.emplace_back(contactColumnHeaders()[column]);
    }
    // In file order; the wizard's list shows the last one at the top.
    printTable(std::cout, headers, contacts.size(), [&](std::size_t row, std::size_t column) {
        // Table column 0 is the contact's number, so the others are shifted by one: when columns 0
        // and 4 are shown, table column 2 takes shown[1] and prints contact column 4.
        return column == 0 ? std::to_string(row + 1)
                           : contactCellText(contacts[row], shown[column - 1]);
    });
}

} // namespace

// Reads the mails into the results, writes the report, saves the chosen rows and prints the list,
// in that order. Problems that leave no list to show are thrown; those that leave a usable one are
// told on stderr and turn the returned status into 1.
int runRepairMailbox(CliContext& context) {
    const RepairOptions& options = context.options.repair;
    // Parsed before prepareJob, which may create the output folder, so that a malformed --save
    // changes nothing on the disk.
    const std::optional<RowSelection> selection = parseRowSelection(options.save);
    if (!selection) {
        throw UsageError("--save takes all, none or row numbers such as 1,3-5, not '" +
                         options.save + "'");
    }
    RecoveryJob& job = prepareJob(context);

    MailResults results;
    ProgressBar bar;
    CommandLineView view(bar);
    // One control serves both the listing and the save. It is declared before the interrupt
    // handler and the listing that refer to it, so it is destroyed after them, and a Ctrl-C can
    // stop either step.
    RunControl control;
    const InterruptStopsRun interrupt(control);
    MailListing listing(results, view, programMessageNumbers(), options.outputFolder);
    listing.control = &control;
    listing.deletedMails = deletedMailsRule(options.deleted);

    view.setStatusText(extractingMailsStatus);
    const MessageStoreResult listed = readMessageStore(options.source, listing);
    // The bar and the notes share stderr, so the bar is finished before the first note is printed.
    bar.finish();
    printIndexNotes(options.source, listed.index);
    if (listed.outcome == MessageStoreOutcome::Stopped) {
        throw CommandError("stopped after " + std::to_string(results.mails().size()) +
                           " mail(s); nothing saved, no report written");
    }
    // A row past the list is a usage error before the report or any mail is written.
    const std::vector<std::size_t> ticked = listed.outcome == MessageStoreOutcome::SourceUnreadable
                                                ? std::vector<std::size_t>()
                                                : chosenRows(results, *selection);
    // From here on the status only goes from 0 to 1 and is never set back, so a later step that
    // succeeds cannot cover an earlier failure.
    int status = writeReport(context, job) ? 0 : 1;
    if (listed.outcome == MessageStoreOutcome::SourceUnreadable) {
        throw CommandError("cannot read the source file " + listed.openFailure);
    }
    // This outcome does not end the run: the results are still listed and the save still goes
    // ahead, with the status at 1.
    if (listed.outcome == MessageStoreOutcome::NoMessageFile) {
        std::cerr << "kelvane: " << noMessageFileMessage << ": cannot open the message file "
                  << listed.openFailure << '\n';
        status = 1;
    }
    // The failure is dereferenced without a test, so readMessageStore must fill it whenever it
    // returns ReadFailed.
    if (listed.outcome == MessageStoreOutcome::ReadFailed) {
        std::cerr << "kelvane: " << readFailureText(listed.failedFile, *listed.failure)
                  << "; the mails found before it are listed\n";
        status = 1;
    }

    SaveResult saved;
    // "--save none" has neither the flag nor a range and passes silently. "--save all" on an empty
    // list is a save that was asked for but finds no row, which gives the message below and leaves
    // the status as it is.
    const bool saveAsked = selection->all || !selection->ranges.empty();
    if (saveAsked && ticked.empty()) {
        std::cerr << "kelvane: " << noItemSelectedMessage << '\n';
    } else if (saveAsked) {
        ProgressBar saveBar;
        CommandLineView saveView(saveBar);
        saved = saveTickedRows(results, ticked, {listing.messageFilePath, options.outputFolder},
                               saveView, &control);
        saveBar.finish();
        // Failed rows do not end the run. Each is named with its number in the table, one more
        // than its index, and sets the status to 1.
        for (const SaveFailure& failure : saved.failures) {
            std::cerr << "kelvane: row " << failure.row + 1 << ": " << failure.path.string() << ": "
                      << failure.reason << '\n';
            status = 1;
        }
        // Unlike a stop during the listing, this one does not throw: the report is already
        // written, and the list and the files saved so far are still printed.
        if (saved.stopped) {
            std::cerr << "kelvane: the save was stopped; the files completed before it stay\n";
            status = 1;
        }
    }

    // Returns before any plain text is printed, so stdout holds a single JSON object; the notes
    // and failures above went to stderr. The counts of left-out mails and of pieces that are no
    // mails are given in the text form only.
    if (context.options.json) {
        printMailsJson(std::cout, results, saved);
        return status;
    }
    printMailTable(results);
    // Only a listing that went through to the end is completed.
    if (listed.outcome == MessageStoreOutcome::Completed) {
        std::cout << mailRepairCompletedMessage << '\n';
    }
    if (listed.deletedLeftOut > 0) {
        std::cout << "Left out: " << listed.deletedLeftOut << " mail(s) by --deleted "
                  << options.deleted << '\n';
    }
    if (listed.notMails > 0) {
        std::cout << "Not a mail: " << listed.notMails
                  << " piece(s) of the message file without a header line, not listed\n";
    }
    for (const std::string& message : saveCompletionMessages(saved)) {
        std::cout << message << '\n';
    }
    // The test is needed as well as useful: savedNames reads the first element of the list.
    if (!saved.mailFiles.empty()) {
        std::cout << "Mail files: " << savedNames(saved.mailFiles, options.outputFolder) << '\n';
    }
    return status;
}

// There is no separate save step here: repairAddressBook fills the results and writes the contact
// listing in one pass. A run that breaks off can thus leave a listing with part of the contacts,
// and listingWritten tells whether there is one to name.
int runRepairAddressBook(CliContext& context) {
    const RepairOptions& options = context.options.repair;
    RecoveryJob& job = prepareJob(context);

    ContactResults results;
    ProgressBar bar;
    CommandLineView view(bar);
    RunControl control;
    const InterruptStopsRun interrupt(control);
    const AddressBookResult result =
        repairAddressBook(options.source, options.outputFolder, results, view, &control);
    bar.finish();
    // Handled before writeReport, so a stopped run leaves no report, as the message says.
    if (result.outcome == AddressBookOutcome::Stopped) {
        throw CommandError(result.listingWritten
                               ? "stopped; the contacts read so far are in " +
                                     result.listingPath.string() + ", no report written"
                               : "stopped; the listing could not be written (" + result.reason +
                                     "), no report written");
    }
    // Written before the outcomes are sorted, so the runs that throw below have their report too.
    int status = writeReport(context, job) ? 0 : 1;
    // The outcomes without a list to show throw. ReadFailed and WriteFailed set the status to 1
    // and go on to print the contacts in the results.
    switch (result.outcome) {
    case AddressBookOutcome::SourceUnreadable:
        throw CommandError("cannot read the source file " + result.reason);
    case AddressBookOutcome::ListingNotCreated:
        throw CommandError("cannot create the contact listing " + result.listingPath.string() +
                           ": " + result.reason);
    // As in the mailbox run, the failure must be filled for this outcome, since it is dereferenced
    // without a test.
    case AddressBookOutcome::ReadFailed:
        std::cerr << "kelvane: " << readFailureText(options.source, *result.failure)
                  << "; the contacts read before it are listed\n";
        status = 1;
        break;
    case AddressBookOutcome::WriteFailed:
        std::cerr << "kelvane: writing the contact listing " << result.listingPath.string()
                  << " failed: " << result.reason << '\n';
        status = 1;
        break;
    case AddressBookOutcome::Completed:
    // A stop has already thrown above, so only a completed run arrives here.
    case AddressBookOutcome::Stopped:
        break;
    }

    if (context.options.json) {
        // One contact at a time, so that no copy of the whole list is held.
        const std::vector<std::string> keys = contactKeys();
        std::cout << "{\"contacts\": [";
        bool first = true;
        for (const ContactItem& contact : results.contacts()) {
            JsonObject object;
            // Every contact gets every column, empty ones too, so all objects have the same keys;
            // the table leaves out columns that are empty throughout. The keys must number at
            // least contactColumnCount.
            for (std::size_t column = 0; column < contactColumnCount; ++column) {
                object.field(keys[column], contactCellText(contact, column));
            }
            std::cout << (first ? "" : ", ") << object.str();
            first = false;
        }
        // "listing" is an empty string when no listing was written, so the key is always there.
        std::cout << "], \"listing\": "
                  << jsonString(result.listingWritten ? result.listingPath.string() : "") << "}\n";
        return status;
    }
    printContactTable(results);
    // This speaks of the repair alone: a completed repair whose report could not be written prints
    // it and still returns 1.
    if (result.outcome == AddressBookOutcome::Completed) {
        std::cout << addressBookRepairCompletedMessage << '\n';
    }
    if (result.listingWritten) {
        std::cout << "Listing: " << result.listingPath.string() << '\n';
    }
    return status;
}

} // namespace kelvane::cli
