// `kelvane rescue`: every route to a disk's mails and address books in one run (its file
// systems, then its sectors), each mail kept once with its verdict, and a manifest of where
// each one was found.
#include "cli/ChosenDisk.h"
#include "cli/CliContext.h"
#include "cli/InterruptStopsRun.h"
#include "cli/ProgressBar.h"
#include "cli/RawSearchRun.h"
#include "cli/RescueManifest.h"
#include "cli/TextTable.h"
#include "export/MailProgramFiles.h"
#include "platform/FolderLock.h"
#include "platform/FolderPath.h"
#include "report/ReportLog.h"
#include "rescue/Rescue.h"

#include <iostream>

namespace kelvane::cli {

namespace {

class BarObserver final : public RescueObserver {
public:
    explicit BarObserver(ProgressBar& bar) : bar(bar) {}
    void progress(RescuePhase phase, int percent) override {
        static constexpr std::string_view names[] = {
            "Reading the file systems", "Searching the sectors for mails",
            "Searching the sectors for address books", "Keeping each mail once", "Done"};
        bar.update(percent, names[static_cast<int>(phase)]);
    }

private:
    ProgressBar& bar;
};

void printText(const RescueResult& result, const std::filesystem::path& out,
               const std::optional<std::string>& report) {
    // The summary lines hold names from the disk: each is shown escaped.
    for (const std::string& line : rescueSummaryLines(result)) {
        std::cout << printableText(line) << '\n';
    }
    std::cout << "Contact listings: " << result.listings.size() << '\n';
    if (result.total().damaged > 0) {
        std::cout << "Damaged mails are kept apart in " << printableText((out / "damaged").string())
                  << '\n';
    }
    std::cout << "Manifest: " << printableText((out / "manifest.txt").string())
              << "\nReport: " << report.value_or("(could not be written)") << '\n';
}

// The line for the files for mail programs, and what stood in their way.
void printMailProgramFiles(const MailProgramFiles& files, const RescueResult& result) {
    std::cout << "For mail programs: ";
    if (files.folder.empty()) {
        std::cout << (result.outputFailure ? "not written: the rescue failed"
                      : result.stopped     ? "not written: the run was stopped"
                                           : "not written")
                  << '\n';
    } else {
        std::cout << printableText(files.folder.string()) << " (" << files.mailboxes
                  << " mbox(es) of " << files.mails << " mail(s), " << files.addressBooks
                  << " address book(s) as vCard and CSV"
                  << (files.stopped ? "; stopped before they were complete" : "") << ")\n";
    }
    for (const std::string& problem : files.problems) {
        std::cout << "  " << printableText(problem) << '\n';
    }
}

} // namespace

int runRescue(CliContext& context) {
    const UndeleteOptions& options = context.options.rescue;
    const DiskRun chosen = prepareDiskRun(context, options);
    SectorReader& reader = chosen.disk.chain->sectors();
    const SectorRange range = chosen.range;
    const std::string& partitionLabel = chosen.partitionLabel;
    const std::filesystem::path out = std::filesystem::absolute(options.outFolder);
    // One rescue at a time in a folder, held to the end; a refused one writes nothing at all.
    std::string failure;
    const std::optional<FolderLock> lock = FolderLock::take(out, &failure);
    if (!lock) {
        throw CommandError("cannot rescue into " + out.string() + ": " + failure);
    }
    if (const std::optional<OutputFailure> earlier = earlierRescueIn(out)) {
        throw CommandError(earlier->path.string() + ": " + earlier->reason);
    }

    RecoveryJob& job = currentRecoveryJob();
    prepareRawJob(job, context, {options.disk, partitionLabel, range, out, false, false});
    RescueResult result;
    MailProgramFiles forMailPrograms;
    std::optional<OutputFailure> manifestFailure;
    std::optional<std::string> report;
    {
        RunControl control;
        // A stop asked at any time, while the mails for mail programs are written too, ends the
        // run at its next checkpoint with what it completed.
        const InterruptStopsRun interrupt(control);
        {
            ProgressBar bar;
            BarObserver observer(bar);
            // The file systems and then the address-book search read through a chain of their
            // own, beside the mail search.
            const OpenedDisk second = openChosenDisk(context, options.disk);
            // Both readers ask the disk nothing more once a stop is set.
            const ReaderStopScope stopMails(reader, control);
            const ReaderStopScope stopFileSystems(second.chain->sectors(), control);
            result =
                rescueDisk({options.disk, partitionLabel, range, out, &second.chain->sectors()},
                           reader, observer, &control);
        }
        const SourceCounts total = result.total();
        job.filesRecovered = static_cast<int>(total.whole + total.damaged + result.listings.size());
        report = composeReport(job, context.settings, context.clock);
        manifestFailure = writeRescueManifest(result, out);
        // A failed route stops the others through the same control: that is a failure, not a
        // stop the user asked for.
        if (!result.stopped && !result.outputFailure && !control.isStopRequested()) {
            forMailPrograms = writeMailProgramFiles(out, ResultsLayout::Rescue, &control);
        }
        result.stopped = result.stopped || forMailPrograms.stopped ||
                         (control.isStopRequested() && !result.outputFailure);
    }
    if (context.options.json) {
        writeRescueManifestJson(result, out, [](std::string_view piece) {
            std::cout << piece;
            return static_cast<bool>(std::cout);
        });
    } else {
        printText(result, out, report);
        printMailProgramFiles(forMailPrograms, result);
    }
    const SourceCounts total = result.total();
    const std::string kept = std::to_string(total.whole + total.damaged) + " mail(s) kept";
    if (result.outputFailure) {
        throw CommandError("cannot write " + result.outputFailure->path.string() + ": " +
                           result.outputFailure->reason + "; " + kept);
    }
    if (manifestFailure) {
        throw CommandError("cannot write " + manifestFailure->path.string() + ": " +
                           manifestFailure->reason + "; " + kept);
    }
    if (result.stopped) {
        throw CommandError("stopped: " + kept + ", each once, with the manifest");
    }
    if (forMailPrograms.failed) {
        throw CommandError("cannot write the files for mail programs: " +
                           (forMailPrograms.problems.empty() ? std::string("no reason was given")
                                                             : forMailPrograms.problems.front()) +
                           "; " + kept + ", with the manifest");
    }
    if (!report) {
        throw CommandError("the report could not be written into " + job.installFolder);
    }
    return 0;
}

} // namespace kelvane::cli
