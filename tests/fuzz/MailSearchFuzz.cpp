// The mail search over a disk made from the fuzz input: any index records, lengths, headers and
// positions. The search must end, write only numbered mails into its folder, and never write a
// mail longer than a record allows.
#include "FuzzImage.h"
#include "disk/SectorReader.h"
#include "platform/DeviceTransport.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Small enough to run fast, large enough for a batch of more than 50 sectors.
constexpr std::size_t minimumDiskBytes = 160 * 512;
constexpr std::size_t maximumDiskBytes = 2048 * 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maximumDiskBytes) {
        return 0;
    }
    const std::filesystem::path& folder = kelvane::fuzz::emptiedFuzzWorkFolder();
    kelvane::fuzz::FuzzImageTransport devices(data, size, minimumDiskBytes);
    kelvane::MissingBiosSectorLibrary bios;
    kelvane::SilentMessageBox messages;
    kelvane::SectorReader reader(kelvane::PlatformKind::NT, devices, bios, messages);
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, devices.sectorCount()};
    job.savePath = folder.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, reader, texts, control};
    const kelvane::SearchResult result = kelvane::searchMailIndex(context);

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("eml", 0) != 0 || entry.path().extension() != ".eml" ||
            entry.file_size() > 512000) {
            std::abort();
        }
        ++files;
    }
    // The result names exactly the files in the folder.
    if (files != job.filesRecovered || result.files.size() != static_cast<std::size_t>(files)) {
        std::abort();
    }
    return 0;
}
