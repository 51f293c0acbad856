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

} // namespace

int runRescue(CliContext& context) {
    const UndeleteOptions& options = context.options.rescue;
    const DiskRun chosen = prepareDiskRun(context, options);
    SectorReader& reader = chosen.disk.chain->sectors();
    const SectorRange range = chosen.range;
    const std::string& partitionLabel = chosen.partitionLabel;
    const std::filesystem::path out = std::filesystem::absolute(options.outFolder);
    for (const char* name : {"manifest.json", "manifest.txt"}) {
        if (std::filesystem::exists(std::filesystem::symlink_status(out / name))) {
            throw CommandError((out / name).string() +
                               " is there from an earlier rescue; choose another folder");
        }
    }

    RecoveryJob& job = currentRecoveryJob();
    prepareRawJob(job, context, {options.disk, partitionLabel, range, out, false, false});
    RescueResult result;
    {
        ProgressBar bar;
        BarObserver observer(bar);
        RunControl control;
        const InterruptStopsRun interrupt(control);
        // The file systems and then the address-book search read through a chain of their own,
        // beside the mail search.
        const OpenedDisk second = openChosenDisk(context, options.disk);
        result = rescueDisk({options.disk, partitionLabel, range, out, &second.chain->sectors()},
                            reader, observer, &control);
    }
    const SourceCounts total = result.total();
    job.filesRecovered = static_cast<int>(total.whole + total.damaged + result.listings.size());
    const std::optional<std::string> report = composeReport(job, context.settings, context.clock);
    const std::optional<OutputFailure> manifestFailure = writeRescueManifest(result, out);
    const MailProgramFiles forMailPrograms = writeMailProgramFiles(out, ResultsLayout::Rescue);
    if (context.options.json) {
        std::cout << rescueManifestJson(result, out);
    } else {
        printText(result, out, report);
        std::cout << "For mail programs: "
                  << printableText((forMailPrograms.folder.empty() ? out / mailProgramFolderName
                                                                   : forMailPrograms.folder)
                                       .string())
                  << " (" << forMailPrograms.mailboxes << " mbox(es) of " << forMailPrograms.mails
                  << " mail(s), " << forMailPrograms.addressBooks
                  << " address book(s) as vCard and CSV)\n";
        for (const std::string& problem : forMailPrograms.problems) {
            std::cout << "  " << printableText(problem) << '\n';
        }
    }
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
    if (!report) {
        throw CommandError("the report could not be written into " + job.installFolder);
    }
    return 0;
}

} // namespace kelvane::cli
