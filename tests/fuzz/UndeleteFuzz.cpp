// The undelete over a disk made from the fuzz input: libtsk reads whatever volume system and
// file system the bytes make, and the undelete copies and repairs what it finds. It must end,
// and whatever it writes stays inside its folder: no links, and every copy it names is there.
#include "FuzzImage.h"
#include "disk/SectorReader.h"
#include "undelete/Undelete.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr std::size_t maximumDiskBytes = 4 << 20;

class QuietObserver final : public kelvane::UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    if (size > maximumDiskBytes) {
        return 0;
    }
    // libtsk reads through our sector reader, but the copies go to a real folder: the undelete
    // hands paths to the file repair. The folder is emptied for every input.
    const std::filesystem::path& folder = kelvane::fuzz::fuzzWorkFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
    kelvane::fuzz::FuzzImageTransport devices(data, size, 64 * 512);
    kelvane::MissingBiosSectorLibrary bios;
    kelvane::SectorReader reader(kelvane::PlatformKind::NT, devices, bios);
    QuietObserver observer;
    const kelvane::UndeleteResult result = kelvane::undeleteStoreFiles(
        {"\\\\.\\PhysicalDrive0", {0, devices.sectorCount()}, folder}, reader, observer);

    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) {
            std::abort();
        }
    }
    for (const kelvane::FoundFile& file : result.files) {
        if (!file.outputPath.empty() &&
            (!std::filesystem::is_regular_file(file.outputPath) ||
             file.outputPath.lexically_relative(folder).string().starts_with(".."))) {
            std::abort();
        }
    }
    return 0;
}
