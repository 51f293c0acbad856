// The raw contact search over a disk image made from the fuzz input, its listings kept in
// memory: the search must end, and write only numbered listings of whole CR LF lines, each as
// long as its result says.
#include "FuzzImage.h"
#include "job/OutputNames.h"
#include "platform/MemoryOutputs.h"
#include "raw/AddressBookSearch.h"
#include "raw/MemorySearchView.h"
#include "raw/SearchTexts.h"

#include <cstdlib>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    fuzz::FuzzImageTransport devices(data, size);
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    MemorySearchView view;
    SearchViewTexts texts(view);
    RunControl control;
    RecoveryJob job;
    job.diskNumber = 0;
    // A range a little past the image, so that reads past its end are exercised too.
    job.range = {0, (size + 511) / 512 + 60};
    job.savePath = "out";
    MemoryOutputs outputs(job.savePath);
    const OutputFolder folder = outputs.folder();
    RawSearchContext context{job, reader, texts, control, &folder};
    const SearchResult result = searchAddressBooks(context);

    const MemoryOutputs::Folder& written = outputs.contents();
    if (!written.folders.empty() || written.files.size() != result.files.size() ||
        job.filesRecovered != static_cast<int>(result.files.size()) || result.failure ||
        result.files.size() > job.range.limitSector) {
        std::abort();
    }
    for (std::size_t n = 0; n < result.files.size(); ++n) {
        const CarvedFile& file = result.files[n];
        const auto listing = written.files.find(addressBookListingName(n));
        if (listing == written.files.end() || file.number != static_cast<int>(n) ||
            file.outputPath != addressBookListingPath(job.savePath, n) ||
            listing->second.size() != file.byteLength ||
            (!listing->second.empty() && !listing->second.ends_with("\r\n"))) {
            std::abort();
        }
    }
    return 0;
}
