/*
 * Prepares and runs a raw search for the command line. prepareRawJob fills the job from the
 * request and has to come first, since runRawSearch takes the start sector from the job's range.
 * While the search runs, changes in the view reach the progress bar through a callback.
 */
#include "cli/RawSearchRun.h"

#include "cli/InterruptStopsRun.h"
#include "cli/ProgressBar.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

namespace kelvane::cli {

void prepareRawJob(RecoveryJob& job, CliContext& context, const RawSearchRequest& request) {
    setProductStrings(job);
    job.diskNumber = request.disk;
    job.partitionLabel = request.partitionLabel;
    chooseMode(job, request.contacts ? RecoveryMode::RecoverAddressBook
                                     : RecoveryMode::RecoverAndRepair);
    job.range = request.range;
    // Made absolute here, so a later change of the working directory cannot redirect the output.
    job.savePath = std::filesystem::absolute(request.saveFolder).string();
    job.replaceExistingOutputs = request.replaceExisting;
    job.installFolder = std::filesystem::absolute(installFolderOf(context)).string();
    prepareReportFolder(job.installFolder);
}

SearchResult runRawSearch(RecoveryJob& job, SectorReader& reader) {
    MemorySearchView view;
    ProgressBar bar;
    view.onChange = [&bar](const MemorySearchView::Snapshot& shown) {
        bar.update(shown.progress, shown.statusText + " " + shown.sectorText);
    };
    RunControl control;
    SearchViewTexts texts(view);
    RawSearchContext search{job, reader, texts, control};
    job.searchStartSector = job.range.firstSector;
    SearchResult result;
    {
        // The inner block ends the signal handling together with the search; from then on Ctrl-C
        // acts as it did before.
        InterruptStopsRun interrupt(control);
        result = job.contactsMode ? searchAddressBooks(search) : searchMailIndex(search);
    }
    bar.finish();
    return result;
}

// Names the file that failed and counts those written before it, so the user knows what is still
// there.
std::string outputFailureMessage(const OutputFailure& failure, int filesWritten) {
    return failure.path.string() + " could not be written (" + failure.reason +
           "); the search ended there, " + std::to_string(filesWritten) +
           " file(s) written before it are kept";
}

} // namespace kelvane::cli
