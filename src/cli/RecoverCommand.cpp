// `kelvane recover mail|contacts`: the raw searches over a sector range of one disk, with a
// progress bar, a clean stop on Ctrl-C, and the report entry the wizard writes.
#include "cli/ChosenDisk.h"
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "cli/RawSearchRun.h"
#include "disk/PartitionTable.h"
#include "job/OutputNames.h"
#include "job/Sha256.h"
#include "platform/DevicePath.h"
#include "platform/FolderPath.h"
#include "report/ReportLog.h"

#include <iostream>
#include <tuple>

namespace kelvane::cli {

namespace {

// The separator goes in front of every sector but the first, so sectors 7 and 9 give "7, 9", and
// an empty list gives an empty text.
std::string sectorList(const std::vector<std::uint64_t>& sectors) {
    std::string text;
    for (const std::uint64_t sector : sectors) {
        text += (text.empty() ? "" : ", ") + std::to_string(sector);
    }
    return text;
}

// One written file for --json: its name in the output folder, where its source starts on the
// disk, its size, its checksum and the unreadable sectors written as zeros in it.
std::string fileJson(const CarvedFile& file) {
    // The sector numbers are collected into a JSON array of their own first; a file without
    // unreadable sectors gets an empty array, so the key is there for every file.
    JsonArray unreadable;
    for (const std::uint64_t sector : file.unreadableSectors) {
        unreadable.add(std::to_string(sector));
    }
    // The checksum is taken from the file at its output path while the summary is built. When that
    // gives no value, "sha256" is an empty string and the listing goes on. The sectors go in as a
    // raw field because they are JSON text already.
    return JsonObject()
        .field("name", file.outputPath.filename().string())
        .field("byteOffset", file.byteOffset)
        .field("bytes", file.byteLength)
        .field("sha256", sha256HexOfFile(file.outputPath).value_or(""))
        .rawField("unreadableSectors", unreadable.str())
        .str();
}

// Each end falls back on its own: with only a first sector of 2048 the range runs from 2048 to the
// disk's sector count, and with neither option it is the whole disk. Nothing is checked here;
// runRecover hands the result to checkSectorRange.
SectorRange chosenRange(const RecoverOptions& options, std::uint64_t diskSectors) {
    return {options.firstSector.value_or(0), options.limitSector.value_or(diskSectors)};
}

} // namespace

// Settles the range and the output folder before the shared job is touched, then searches, writes
// the report and prints the summary. Failures of the search itself are thrown only after that, so
// a stopped or failed run still reports the files it wrote.
int runRecover(CliContext& context, bool contacts) {
    const RecoverOptions& options = context.options.recover;
    const OpenedDisk disk = openChosenDisk(context, options.disk);
    const std::uint64_t diskSectors = disk.sectorCount;
    SectorReader& reader = disk.chain->sectors();
    SectorRange range;
    std::string partitionLabel = "Complete Disk";
    // With a partition given, both the range and its label come from the partition, and the first
    // and limit sectors of the options are not looked at.
    if (options.partition) {
        std::tie(range, partitionLabel) =
            partitionRange(reader, options.disk, *options.partition, diskSectors);
    } else {
        range = chosenRange(options, diskSectors);
    }
    // The same rule, and the same words, as the wizard's partition step.
    if (const std::optional<std::string> problem = checkSectorRange(range, diskSectors)) {
        throw UsageError(*problem);
    }

    // Asked before the folder is created, so that a refusal leaves no new folder behind.
    refuseOutputOnDiskRead(context, options.disk, options.outFolder, options.allowSameDisk);
    if (const std::optional<std::string> problem = createFolderPath(options.outFolder)) {
        throw CommandError("cannot create the output folder " + options.outFolder.string() + ": " +
                           *problem);
    }
    // This looks at the folder once, before the search. A name taken later is covered by the last
    // value of the request below, which carries the same option into the job.
    if (!options.overwrite) {
        if (const auto earlier = firstEarlierOutput(options.outFolder, contacts)) {
            throw CommandError(earlier->string() +
                               " is there from an earlier run and would be replaced; choose "
                               "another --out or give --overwrite");
        }
    }

    RecoveryJob& job = currentRecoveryJob();
    // The request is filled by position, so these values must follow the field order of
    // RawSearchRequest. The two flags at the end would swap without a compile error.
    prepareRawJob(
        job, context,
        {options.disk, partitionLabel, range, options.outFolder, contacts, options.overwrite});
    const SearchResult result = runRawSearch(job, reader);

    // An empty value means the report was not written. That is held back until the end, so the
    // summary still prints and a failure of the search is named first.
    const std::optional<std::string> report = composeReport(job, context.settings, context.clock);
    if (context.options.json) {
        JsonArray list;
        for (const CarvedFile& file : result.files) {
            list.add(fileJson(file));
        }
        JsonObject summary;
        summary.field("filesRecovered", job.filesRecovered.load())
            .field("outputFolder", job.savePath)
            .rawField("files", list.str())
            .field("report", report.value_or(""));
        // The key is present only when an output failure ended the search, so a reader of the JSON
        // can test for it.
        if (result.failure) {
            summary.rawField("outputFailure", JsonObject()
                                                  .field("path", result.failure->path.string())
                                                  .field("reason", result.failure->reason)
                                                  .str());
        }
        std::cout << summary.str() << '\n';
    } else {
        std::cout << (contacts ? "Contact listings written: " : "Mails written: ")
                  << job.filesRecovered << "\nOutput folder: " << job.savePath
                  << "\nReport: " << report.value_or("(could not be written)") << '\n';
        for (const CarvedFile& file : result.files) {
            if (!file.unreadableSectors.empty()) {
                std::cout << file.outputPath.filename().string()
                          << " holds zeros for unreadable sectors: "
                          << sectorList(file.unreadableSectors) << '\n';
            }
        }
    }
    // Only the first matching error is thrown: an output failure comes before a stop, and a stop
    // before a missing report.
    if (result.failure) {
        throw CommandError(outputFailureMessage(*result.failure, job.filesRecovered));
    }
    if (result.stopped) {
        throw CommandError("stopped: " + std::to_string(job.filesRecovered.load()) +
                           " file(s) written before the stop are kept");
    }
    if (!report) {
        throw CommandError("the report could not be written into " + job.installFolder);
    }
    return 0;
}

} // namespace kelvane::cli
