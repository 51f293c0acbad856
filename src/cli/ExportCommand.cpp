// `kelvane export SOURCE --out DIR`: the export for mail programs on the command line. The
// summary names each mbox and contact file with its counts, and every attachment left missing;
// texts from disks are escaped before they reach the terminal.
#include "cli/CliContext.h"
#include "cli/InterruptStopsRun.h"
#include "cli/JsonWriter.h"
#include "cli/TextTable.h"
#include "export/MailExport.h"
#include "platform/FolderPath.h"

#include <iostream>

namespace kelvane::cli {

namespace {

// Each text passes through jsonString first, because JsonArray::add appends what it gets as
// finished JSON. An empty list gives "[]".
JsonArray textArray(const std::vector<std::string>& texts) {
    JsonArray array;
    for (const std::string& text : texts) {
        array.add(jsonString(text));
    }
    return array;
}

// Builds the whole document in memory from the inside out and prints it as a single line: each
// list is closed with str() before the object around it takes it in. With nothing found, both
// lists are still there as "[]".
void printJson(const ExportSummary& summary) {
    JsonArray mailboxes;
    for (const MailboxExport& mailbox : summary.mailboxes) {
        JsonObject entry;
        pathField(entry, "source", mailbox.source.string());
        // An mbox that was not written gives an empty path, not a missing key, so a script can
        // look up "mbox" in every entry.
        pathField(entry, "mbox", mailbox.mboxWritten ? mailbox.mboxPath.string() : "");
        // The casts choose the std::uint64_t overload of field; an integer type without an
        // overload of its own would be ambiguous between the others. The lists go in through
        // rawField because field would quote them as one string.
        mailboxes.add(
            entry.field("mails", static_cast<std::uint64_t>(mailbox.mails))
                .field("emlFiles", static_cast<std::uint64_t>(mailbox.mailFiles))
                .field("attachments", static_cast<std::uint64_t>(mailbox.attachments))
                .rawField("missingAttachments", textArray(mailbox.missingAttachments).str())
                .rawField("placeholdersLeft", textArray(mailbox.placeholdersLeft).str())
                .rawField("attachmentsLeftOut", textArray(mailbox.attachmentsLeftOut).str())
                .rawField("failures", textArray(mailbox.failures).str())
                .str());
    }
    JsonArray books;
    for (const AddressBookExport& book : summary.addressBooks) {
        JsonObject entry;
        pathField(entry, "source", book.source.string());
        pathField(entry, "vcard", book.isWritten ? book.vcardPath.string() : "");
        pathField(entry, "csv", book.isWritten ? book.csvPath.string() : "");
        books.add(entry.field("contacts", static_cast<std::uint64_t>(book.contacts))
                      .rawField("failures", textArray(book.failures).str())
                      .str());
    }
    std::cout << JsonObject()
                     .rawField("mailboxes", mailboxes.str())
                     .rawField("addressBooks", books.str())
                     .field("stopped", summary.outcome == ExportOutcome::Stopped)
                     .field("walkCut", summary.isWalkCut)
                     .str()
              << '\n';
}

// Prints nothing for an empty list, so callers need no check of their own. Only the texts are
// escaped; the label is written as it stands and has to be a literal from this code.
void printLines(std::string_view label, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::cout << "  " << label << printableText(text) << '\n';
    }
}

void printText(const ExportSummary& summary) {
    for (const MailboxExport& mailbox : summary.mailboxes) {
        std::cout << printableText(mailbox.source.string()) << '\n';
        // The mail count belongs to the mbox line and is left out with it, while the .eml line
        // below is printed even when both of its counts are 0.
        if (mailbox.mboxWritten) {
            std::cout << "  mbox: " << printableText(mailbox.mboxPath.string()) << " ("
                      << mailbox.mails << " mail(s))\n";
        }
        std::cout << "  .eml files: " << mailbox.mailFiles
                  << ", attachments woven in: " << mailbox.attachments << '\n';
        printLines("attachment missing: ", mailbox.missingAttachments);
        printLines("placeholder left: ", mailbox.placeholdersLeft);
        printLines("attachment left out: ", mailbox.attachmentsLeftOut);
        printLines("failed: ", mailbox.failures);
    }
    for (const AddressBookExport& book : summary.addressBooks) {
        std::cout << printableText(book.source.string()) << '\n';
        if (book.isWritten) {
            std::cout << "  vCard: " << printableText(book.vcardPath.string()) << " ("
                      << book.contacts << " contact(s))\n"
                      << "  CSV: " << printableText(book.csvPath.string()) << '\n';
        }
        printLines("failed: ", book.failures);
    }
    if (summary.mailboxes.empty() && summary.addressBooks.empty()) {
        std::cout << "No mailbox, mail or address book found\n";
    }
    // At most one of the two notes appears: a walk that failed is told with its own text, and the
    // general note about depth is used only when there is no such text.
    if (!summary.walkFailure.empty()) {
        std::cout << printableText(summary.walkFailure) << '\n';
    } else if (summary.isWalkCut) {
        std::cout << "The source folder goes deeper or further than the export looks; "
                     "what lies beyond was not exported\n";
    }
}

// Decides the exit status of a run that was not stopped. Only the failures lists count: a mailbox
// with three missing attachments and no failures still gives false, so the command ends with 0
// although the report names all three.
bool hasFailures(const ExportSummary& summary) {
    for (const MailboxExport& mailbox : summary.mailboxes) {
        if (!mailbox.failures.empty()) {
            return true;
        }
    }
    for (const AddressBookExport& book : summary.addressBooks) {
        if (!book.failures.empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Runs in a fixed order: check the folder, create it, open it, export, report, choose the exit
// status. Whatever prevents the export leaves as an exception before a report is printed; once a
// summary is printed, the result is 0 or 1.
int runExport(CliContext& context) {
    const ExportCommandOptions& options = context.options.exportRun;
    // Asked before the folder is made: a folder refused is not made either.
    if (const std::optional<std::string> problem =
            exportFolderProblem(options.source, options.outFolder)) {
        throw CommandError(*problem);
    }
    if (const std::optional<std::string> problem = createFolderPath(options.outFolder)) {
        throw CommandError("cannot create the output folder " + options.outFolder.string() + ": " +
                           *problem);
    }
    std::string failure;
    std::optional<OutputFolder> output = OutputFolder::open(options.outFolder, &failure);
    if (!output) {
        throw CommandError("cannot use the output folder " + failure);
    }
    // Has to be declared before the interrupt guard. Locals are destroyed in reverse order, so the
    // earlier signal handlers are back in place before the control they point to goes away.
    RunControl control;
    // Lives to the end of the function, so a Ctrl-C while the report is being printed only sets
    // the stop flag and does not cut the output short.
    const InterruptStopsRun interrupt(control);
    const ExportSummary summary = exportMailboxes(
        options.source, *output, kelvane::ExportOptions{options.codePage}, &control);
    // A stopped run goes on to the report like a completed one, since its summary tells what was
    // exported until then. The other outcomes throw; an unknown code page is a UsageError because
    // the option's value caused it.
    switch (summary.outcome) {
    case ExportOutcome::UnknownCodePage:
        throw UsageError("--codepage: " + summary.reason);
    case ExportOutcome::SourceUnreadable:
    case ExportOutcome::OutputRefused:
        throw CommandError(summary.reason);
    case ExportOutcome::Completed:
    case ExportOutcome::Stopped:
        break;
    }
    if (context.options.json) {
        printJson(summary);
    } else {
        printText(summary);
    }
    if (summary.outcome == ExportOutcome::Stopped) {
        // Goes to stderr so that stdout holds nothing but the report, which keeps --json output
        // parseable. A stop returns 1 even when no failure was recorded.
        std::cerr << "kelvane: the export was stopped; the files completed before it stay\n";
        return 1;
    }
    return hasFailures(summary) ? 1 : 0;
}

} // namespace kelvane::cli
