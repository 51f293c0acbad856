// `kelvane repair store DIR --out DIR`: every mailbox of a store folder (IncrediMail 1 files or
// an IncrediMail 2 database) listed and saved into the output folder's copy of the store's
// folder tree. The list goes to stdout as a table or as JSON; notes and failures to stderr.
#include "cli/CliContext.h"
#include "cli/InterruptStopsRun.h"
#include "cli/JsonWriter.h"
#include "cli/ProgressBar.h"
#include "cli/RepairPaths.h"
#include "cli/TextTable.h"
#include "platform/FolderPath.h"
#include "platform/OutputFolder.h"
#include "repair/StoreRepair.h"
#include "report/ReportLog.h"

#include <iostream>

namespace kelvane::cli {

namespace {

namespace fs = std::filesystem;

// Passes the progress of the repair on to the bar and ignores the row and status events, since the
// list is printed from the result at the end. It keeps only a reference, so the bar must outlive
// it.
class StoreView final : public RepairView {
public:
    explicit StoreView(ProgressBar& bar) : bar(bar) {}
    void setStatusText(std::string_view) override {}
    void setProgress(int position) override { bar.update(position, "Repairing the store"); }
    void rowsInserted(std::size_t, std::size_t) override {}
    void rowChanged(std::size_t) override {}
    void rowRemoved(std::size_t) override {}

private:
    ProgressBar& bar;
};

// `inner` is `outer` or lies below it, once both are resolved as far as they exist.
bool isAtOrBelow(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    // Symbolic links are resolved in the part of the path that exists, so a link cannot hide that
    // one folder lies in the other.
    const fs::path resolvedInner = fs::weakly_canonical(inner, error);
    const fs::path resolvedOuter = fs::weakly_canonical(outer, error);
    if (error) {
        return false;
    }
    // Compares name by name and not as text: "/data/store2" is not below "/data/store", because
    // the last names differ. If all names of the outer path are matched the inner one lies in it,
    // and equal paths count as well.
    const auto [mismatch, ignored] = std::mismatch(resolvedOuter.begin(), resolvedOuter.end(),
                                                   resolvedInner.begin(), resolvedInner.end());
    return mismatch == resolvedOuter.end();
}

// The store folder exists; the output folder is made, and neither holds the other: outputs
// below a store folder could land on its files, a store below the output folder could be
// written into by the folder tree.
void checkStorePaths(const fs::path& store, const fs::path& out) {
    std::error_code error;
    // The status is taken without following a link, so a store path that is itself a symbolic link
    // to a folder is refused here.
    if (!fs::is_directory(fs::symlink_status(store, error))) {
        throw CommandError("the store folder " + store.string() + " is no folder");
    }
    if (out.empty()) {
        throw UsageError("--out needs a folder");
    }
    // Checked twice, with the folder made in between. The first pass refuses a bad pair before
    // anything is created; the second looks again when the output folder exists and its path can
    // be resolved to the end.
    for (int check = 0; check < 2; ++check) {
        if (isAtOrBelow(out, store) || isAtOrBelow(store, out)) {
            throw UsageError("the output folder and the store folder must not hold each other");
        }
        if (check == 0) {
            if (const std::optional<std::string> problem = createFolderPath(out)) {
                throw CommandError("cannot create the output folder " + out.string() + ": " +
                                   *problem);
            }
        }
    }
}

// The names from the top down, such as "Inbox/Work"; a mailbox with an empty folder path is shown
// as ".".
std::string folderText(const StoreMailbox& mailbox) {
    std::string text;
    for (const std::string& name : mailbox.folderPath) {
        text += (text.empty() ? "" : "/") + name;
    }
    return text.empty() ? "." : text;
}

// Every kind but IncrediMail2 reads as "IncrediMail 1", StoreKind::None included, so callers rule
// that one out first, as runRepairStore does.
std::string kindText(StoreKind kind) {
    return kind == StoreKind::IncrediMail2 ? "IncrediMail 2" : "IncrediMail 1";
}

// Built from the inside out: attachments, mails, mailboxes, then the whole, because each finished
// array enters its parent as raw JSON. Mail paths are written as stored, not relative to the
// output folder as in the table.
void printJson(const StoreRepairResult& result, const fs::path& out) {
    JsonArray mailboxes;
    for (const StoreMailbox& mailbox : result.mailboxes) {
        JsonArray mails;
        for (const StoreMail& stored : mailbox.mails) {
            JsonArray attachments;
            for (const AttachmentItem& attachment : stored.mail.attachments) {
                attachments.add(jsonString(attachment.name));
            }
            // A mail without an index record takes its subject from a default one, so the key is
            // present for all mails.
            const IndexRecord known = stored.mail.indexRecord.value_or(IndexRecord{});
            JsonObject mail;
            mail.field("from", stored.mail.from)
                .field("date", stored.mail.date.value_or(""))
                .field("subject", known.subject)
                .field("deleted", stored.mail.isDeleted());
            pathField(mail, "emlName", stored.emlPath.string());
            mails.add(mail.rawField("attachments", attachments.str()).str());
        }
        JsonArray failures;
        for (const std::string& failure : mailbox.failures) {
            failures.add(jsonString(failure));
        }
        JsonObject entry;
        entry.field("folder", folderText(mailbox));
        pathField(entry, "outputFolder", mailbox.outputFolder.string());
        mailboxes.add(entry.field("deletedLeftOut", mailbox.deletedLeftOut)
                          .rawField("mails", mails.str())
                          .rawField("failures", failures.str())
                          .str());
    }
    JsonArray notes;
    for (const std::string& note : result.notes) {
        notes.add(jsonString(note));
    }
    JsonObject whole;
    whole.field("kind", kindText(result.kind));
    pathField(whole, "database", result.database.string());
    whole.field("version", result.version);
    pathField(whole, "out", out.string());
    std::cout << whole.rawField("mailboxes", mailboxes.str())
                     .rawField("notes", notes.str())
                     .field("failure", result.failure)
                     .str()
              << '\n';
}

// Shows one row for each mail, saved or not, then a closing line with the totals.
void printTable(const StoreRepairResult& result, const fs::path& out) {
    std::vector<std::vector<std::string>> rows;
    for (const StoreMailbox& mailbox : result.mailboxes) {
        for (const StoreMail& stored : mailbox.mails) {
            // An empty emlPath means that no file was written for this mail; its cell stays empty.
            const std::string saved =
                stored.emlPath.empty() ? "" : stored.emlPath.lexically_relative(out).string();
            rows.push_back({folderText(mailbox), stored.mail.from, stored.mail.date.value_or(""),
                            stored.mail.indexRecord ? stored.mail.indexRecord->subject : "",
                            stored.mail.isDeleted() ? "yes" : "no", saved});
        }
    }
    // The qualified name is needed: in here the plain one finds this very function, which hides
    // the table printer of the enclosing namespace.
    kelvane::cli::printTable(
        std::cout, {"Folder", "From", "Date", "Subject", "Deleted", "Saved as"}, rows.size(),
        [&rows](std::size_t row, std::size_t column) { return rows[row][column]; });
    // Counts only mails that have a file, so the number can be smaller than that of the rows. The
    // folder count covers all mailboxes, also those with nothing saved.
    std::size_t mails = 0;
    for (const StoreMailbox& mailbox : result.mailboxes) {
        for (const StoreMail& stored : mailbox.mails) {
            mails += stored.emlPath.empty() ? 0 : 1;
        }
    }
    std::cout << kindText(result.kind) << " store"
              << (result.version.empty() ? "" : ", version " + result.version) << ": " << mails
              << " mail(s) saved in " << result.mailboxes.size() << " folder(s) below "
              << out.string() << '\n';
}

} // namespace

// What prevents the run throws; what only spoils a part of it goes to stderr and makes the status
// 1, and the list is still printed. The path check has to come first, as it also creates the
// output folder that is opened further down.
int runRepairStore(CliContext& context) {
    const RepairOptions& options = context.options.repair;
    checkStorePaths(options.source, options.outputFolder);
    RecoveryJob& job = currentRecoveryJob();
    fillRepairJob(job, RepairKind::Mailbox, options.source, options.outputFolder,
                  installFolderOf(context).string());
    prepareReportFolder(job.installFolder);

    std::string failure;
    const std::optional<OutputFolder> output = OutputFolder::open(options.outputFolder, &failure);
    if (!output) {
        throw CommandError("cannot open the output folder " + failure);
    }
    ProgressBar bar;
    StoreView view(bar);
    RunControl control;
    // The guard and repairStore share this one control; a run that was stopped comes back with
    // result.stopped set.
    const InterruptStopsRun interrupt(control);
    const StoreRepairResult result =
        repairStore(options.source, *output, deletedMailsRule(options.deleted), view, &control);
    // Finished before the checks that may throw, so that the bar is ended on those paths too.
    bar.finish();
    if (result.kind == StoreKind::None) {
        throw CommandError("no IncrediMail store in " + options.source.string() +
                           ": no .imh or .imm file, no Containers.db or MessageStore.db");
    }
    // Thrown before composeReport, so a stopped run leaves neither a report nor a list.
    if (result.stopped) {
        throw CommandError("stopped; the mails saved before it stay, no report written");
    }
    int status = 0;
    // A report that cannot be written does not end the command: the mails are saved by now, and
    // the list below is still worth printing.
    if (!composeReport(job, context.settings, context.clock)) {
        std::cerr << "kelvane: cannot write a report into " << job.installFolder << '\n';
        status = 1;
    }
    // Notes leave the status alone, unlike the mailbox failures and the overall failure after
    // them. All of these texts are escaped before they reach the terminal.
    for (const std::string& note : result.notes) {
        std::cerr << "kelvane: note: " << printableText(note) << '\n';
    }
    for (const StoreMailbox& mailbox : result.mailboxes) {
        for (const std::string& problem : mailbox.failures) {
            std::cerr << "kelvane: " << printableText(folderText(mailbox)) << ": "
                      << printableText(problem) << '\n';
            status = 1;
        }
    }
    if (!result.failure.empty()) {
        std::cerr << "kelvane: " << printableText(result.failure)
                  << "; what could be read is saved\n";
        status = 1;
    }
    // The only output to stdout here, so with JSON chosen a script can parse it whole, even when
    // the status is 1.
    if (context.options.json) {
        printJson(result, options.outputFolder);
    } else {
        printTable(result, options.outputFolder);
    }
    return status;
}

} // namespace kelvane::cli
