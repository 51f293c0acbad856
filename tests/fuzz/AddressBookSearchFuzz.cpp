// The raw contact search over a disk image made from the fuzz input.
#include "FuzzImage.h"
#include "raw/AddressBookSearch.h"
#include "raw/MemorySearchView.h"
#include "raw/SearchTexts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvane;
    fuzz::FuzzImageTransport devices(data, size);
    MissingBiosSectorLibrary bios;
    SilentMessageBox messages;
    SectorReader reader(PlatformKind::NT, devices, bios, messages);
    MemorySearchView view;
    SearchViewTexts texts(view);
    RunControl control;
    RecoveryJob job;
    job.diskNumber = 0;
    // A range a little past the image, so that reads past its end are exercised too.
    job.range = {0, (size + 511) / 512 + 60};
    job.savePath = fuzz::emptiedFuzzWorkFolder().string();
    RawSearchContext context{job, reader, texts, control};
    const SearchResult result = searchAddressBooks(context);
    if (job.filesRecovered < 0 ||
        static_cast<std::uint64_t>(job.filesRecovered) > job.range.limitSector ||
        result.files.size() > static_cast<std::size_t>(job.filesRecovered)) {
        std::abort();
    }
    return 0;
}
