// The mail search over a disk made from the fuzz input: any index records, lengths, headers and
// positions, with or without messages placed by the next mail. The search must end, write only
// numbered mails into its folder (kept in memory), each the disk's bytes at the header it names
// and no longer than a record allows.
#include "FuzzImage.h"
#include "disk/SectorReader.h"
#include "job/OutputNames.h"
#include "platform/MemoryOutputs.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Large enough for a batch of more than 50 sectors, and no larger: every byte of the disk is
// read and cleared at least once per run.
constexpr std::size_t minimumDiskBytes = 52 * 512;
constexpr std::size_t maximumDiskBytes = 2048 * 512;
constexpr std::uint64_t maximumMailLength = 512000;

// The disk's bytes as the search reads them: the input, then zeros, as far as the disk's whole
// sectors go (a last part sector cannot be read), and zeros past them.
KELVANE_FUZZ_CHECK std::string diskBytes(const std::uint8_t* data, std::size_t size,
                                         std::uint64_t byteOffset, std::uint64_t length) {
    std::string bytes(length, '\0');
    const std::size_t readable = std::min(size, std::max(size, minimumDiskBytes) / 512 * 512);
    if (byteOffset < readable) {
        const std::size_t held = std::min<std::uint64_t>(length, readable - byteOffset);
        std::memcpy(bytes.data(), data + byteOffset, held);
    }
    return bytes;
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    if (size > maximumDiskBytes) {
        return 0;
    }
    fuzz::FuzzImageTransport devices(data, size, minimumDiskBytes);
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, devices.sectorCount()};
    job.savePath = "out";
    MemoryOutputs outputs(job.savePath);
    const OutputFolder folder = outputs.folder();
    MemorySearchView view;
    SearchViewTexts texts(view);
    RunControl control;
    RawSearchContext context{job, reader, texts, control, &folder};
    // The input's last bit asks, as the rescue does, for messages placed by the next mail.
    context.placesMailsBeforeNextMail = size > 0 && (data[size - 1] & 1U) != 0;
    const SearchResult result = searchMailIndex(context);

    // Nothing but numbered mails, no folder; the result names exactly the files written.
    const MemoryOutputs::Folder& written = outputs.contents();
    if (!written.folders.empty() || written.files.size() != result.files.size() ||
        job.filesRecovered != static_cast<int>(result.files.size()) || result.failure) {
        std::abort();
    }
    for (std::size_t n = 0; n < result.files.size(); ++n) {
        const CarvedFile& file = result.files[n];
        const auto mail = written.files.find(mailFileName(n));
        if (file.number != static_cast<int>(n) || mail == written.files.end() ||
            file.outputPath != mailFilePath(job.savePath, n) || file.byteLength == 0 ||
            file.byteLength > maximumMailLength || mail->second.size() != file.byteLength ||
            mail->second != diskBytes(data, size, file.byteOffset, file.byteLength)) {
            std::abort();
        }
    }
    return 0;
}
