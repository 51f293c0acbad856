// `kelvane demo`: builds the sample disk image, attaches it as the only disk and runs the raw
// mail search and the raw contact search on it, each with its report entry, then says where
// everything is.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "cli/RawSearchRun.h"
#include "disk/DiskOpenTexts.h"
#include "disk/DiskReaderChain.h"
#include "job/OutputNames.h"
#include "platform/FolderPath.h"
#include "platform/OutputFolder.h"
#include "raw/SampleImage.h"
#include "report/ReportLog.h"

#include <iostream>

namespace kelvane::cli {

namespace {

// What one search leaves for runDemo to print. `report` is empty when no report could be written,
// which does not stop the search from counting as done.
struct DemoSearch {
    std::filesystem::path folder;
    int filesWritten = 0;
    std::optional<std::string> report;
};

// Runs one search over the whole sample image into the folder `name` under `out`. Problems with
// the folder or the output end in a CommandError; a missing report is handed back to the caller.
DemoSearch runSampleSearch(CliContext& context, SectorReader& reader, bool contacts,
                           const std::filesystem::path& out, std::string_view name) {
    // The search's folder is made inside the demo folder and never reached through a link.
    std::string failure;
    // Whichever of the two steps fails leaves its reason in `failure`, so one throw serves both.
    const std::optional<OutputFolder> demoFolder = OutputFolder::open(out, &failure);
    if (!demoFolder || !demoFolder->subfolder(name, true, &failure)) {
        throw CommandError(failure);
    }
    const std::filesystem::path folder = out / std::string(name);
    RecoveryJob job;
    // Disk 0 is the sample's number in the map of one image that runDemo opens, not a disk of the
    // context's own map. The range covers the sectors from 0 up to, but not including,
    // sampleImageSectors.
    prepareRawJob(job, context,
                  {0,
                   "Complete Disk",
                   {0, sampleImageSectors},
                   folder,
                   contacts,
                   context.options.demo.overwrite});
    const SearchResult result = runRawSearch(job, reader);
    // The report is composed before the failure is looked at, so a search that broke off while
    // writing still gets its entry. Throwing first would lose it.
    std::optional<std::string> report = composeReport(job, context.settings, context.clock);
    if (result.failure) {
        throw CommandError(outputFailureMessage(*result.failure, job.filesRecovered));
    }
    return {folder, job.filesRecovered, std::move(report)};
}

// The first file an earlier demo left in `out` that this one would replace.
std::optional<std::filesystem::path> earlierDemoFile(const std::filesystem::path& out) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file in the way.
    if (std::filesystem::exists(std::filesystem::symlink_status(out / "sample-disk.img", error))) {
        return out / "sample-disk.img";
    }
    // A missing folder sets `error` and is passed over; an empty one gives the end iterator and
    // does not count either. One entry is enough to refuse the run.
    const std::filesystem::directory_iterator store(out / "sample-store", error);
    if (!error && store != std::filesystem::directory_iterator()) {
        return store->path();
    }
    // The flag tells mails (false) from contacts (true). It and the folder names must match the
    // runSampleSearch calls in runDemo, or leftovers would be looked for in the wrong place.
    if (auto mail = firstEarlierOutput(out / "mails", false)) {
        return mail;
    }
    return firstEarlierOutput(out / "contacts", true);
}

} // namespace

int runDemo(CliContext& context) {
    // Made absolute once, so every path printed later is complete: `out/demo` called from /home/u
    // becomes /home/u/out/demo.
    const std::filesystem::path out =
        std::filesystem::absolute(context.options.demo.outFolder).lexically_normal();
    if (const std::optional<std::string> problem = createFolderPath(out)) {
        throw CommandError("cannot create the demo folder " + out.string() + ": " + *problem);
    }
    // Asked before the first write, so a refused run leaves the earlier demo as it was.
    if (!context.options.demo.overwrite) {
        if (const std::optional<std::filesystem::path> earlier = earlierDemoFile(out)) {
            throw CommandError(earlier->string() +
                               " is there from an earlier run and would be replaced; choose "
                               "another --out or give --overwrite");
        }
    }
    const std::filesystem::path image = out / "sample-disk.img";
    if (!writeSampleImage(image)) {
        throw CommandError("cannot write the sample disk image " + image.string());
    }

    const std::filesystem::path store = out / "sample-store";
    std::string failure;
    const std::optional<OutputFolder> demoFolder = OutputFolder::open(out, &failure);
    // When the demo folder did not open, the second step is skipped and `failure` keeps the reason
    // of the first.
    const std::optional<OutputFolder> storeFolder =
        demoFolder ? demoFolder->subfolder("sample-store", true, &failure) : std::nullopt;
    if (!storeFolder) {
        throw CommandError(failure);
    }
    if (const std::optional<std::string> problem = writeSampleStore(*storeFolder)) {
        throw CommandError("cannot write the sample IncrediMail store: " + *problem);
    }

    // The sample is the only disk, whatever else is attached.
    const OpenedDisk sample =
        openDisk(DeviceMap::ofImages({image}), 0, context.platformKind, context.biosLibrary);
    if (!sample.isOpen()) {
        throw CommandError(diskOpenProblemText(sample));
    }
    // The reader belongs to `sample.chain`, so `sample` must live until both searches are done.
    SectorReader& reader = sample.chain->sectors();
    // The mails come first; if their search throws, the contacts are not searched.
    const DemoSearch mails = runSampleSearch(context, reader, false, out, "mails");
    const DemoSearch contacts = runSampleSearch(context, reader, true, out, "contacts");

    if (context.options.json) {
        const auto entry = [](const DemoSearch& search) {
            return JsonObject()
                .field("filesRecovered", search.filesWritten)
                .field("folder", search.folder.string())
                .field("report", search.report.value_or(""))
                .str();
        };
        // `entry` returns finished JSON text, so it goes in through rawField; field() would make
        // it a quoted string. A report that was not written shows as an empty string here.
        std::cout << JsonObject()
                         .field("image", image.string())
                         .field("store", store.string())
                         .rawField("mails", entry(mails))
                         .rawField("contacts", entry(contacts))
                         .str()
                  << '\n';
    } else {
        std::cout << "Sample disk image: " << image.string()
                  << "\nSample IncrediMail store: " << store.string()
                  << "\nMails recovered: " << mails.filesWritten << " in " << mails.folder.string()
                  << "\nContact listings recovered: " << contacts.filesWritten << " in "
                  << contacts.folder.string()
                  << "\nReports: " << mails.report.value_or("(could not be written)") << ", "
                  << contacts.report.value_or("(could not be written)") << '\n';
    }
    // Checked after printing, so the results are shown even though the command then fails with
    // status 1.
    if (!mails.report || !contacts.report) {
        throw CommandError("a report could not be written into " +
                           installFolderOf(context).string());
    }
    return 0;
}

} // namespace kelvane::cli
