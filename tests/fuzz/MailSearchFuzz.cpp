// The mail search over a disk made from the fuzz input: any index records, lengths, headers and
// positions. The search must end, write only numbered mails into its folder, and never write a
// mail longer than a record allows.
#include "disk/SectorReader.h"
#include "platform/DeviceTransport.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Small enough to run fast, large enough for a batch of more than 50 sectors.
constexpr std::size_t minimumDiskBytes = 160 * 512;
constexpr std::size_t maximumDiskBytes = 2048 * 512;

class InputDevice final : public kelvane::OpenDevice {
public:
    explicit InputDevice(const std::vector<std::byte>& bytes) : bytes(bytes) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> destination) override {
        if (offset > bytes.size() || destination.size() > bytes.size() - offset) {
            return false;
        }
        std::memcpy(destination.data(), bytes.data() + offset, destination.size());
        return true;
    }
    std::optional<std::uint64_t> byteSize() override { return bytes.size(); }

private:
    const std::vector<std::byte>& bytes;
};

class InputTransport final : public kelvane::DeviceTransport {
public:
    explicit InputTransport(const std::vector<std::byte>& bytes) : bytes(bytes) {}
    std::unique_ptr<kelvane::OpenDevice> open(std::string_view) override {
        return std::make_unique<InputDevice>(bytes);
    }

private:
    const std::vector<std::byte>& bytes;
};

class NoBiosLibrary final : public kelvane::BiosSectorLibrary {
public:
    LoadResult load(kelvane::ReadSect32Function&) override { return LoadResult::LibraryMissing; }
};

class SilentMessages final : public kelvane::MessageBox {
public:
    void showError(std::string_view, std::string_view) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maximumDiskBytes) {
        return 0;
    }
    std::vector<std::byte> disk(std::max(size, minimumDiskBytes));
    std::memcpy(disk.data(), data, size);

    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvane-fuzz-mail-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    InputTransport devices(disk);
    NoBiosLibrary bios;
    SilentMessages messages;
    kelvane::SectorReader reader(kelvane::PlatformKind::NT, devices, bios, messages);
    kelvane::RecoveryJob job;
    job.diskLabel = "Disk0";
    job.startSector = 0;
    job.endSector = disk.size() / 512;
    job.savePath = folder.string();
    kelvane::MemorySearchView view;
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, reader, view, control};
    kelvane::searchMailIndex(context);

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("eml", 0) != 0 || entry.path().extension() != ".eml" ||
            entry.file_size() > 512000) {
            std::abort();
        }
        ++files;
    }
    if (files != job.filesRecovered) {
        std::abort();
    }
    return 0;
}
