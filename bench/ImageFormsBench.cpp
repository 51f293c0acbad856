// The raw mail search over one disk in three forms: the raw image (the baseline, measured in
// the same run), a compressed E01 and a VMDK, both read through the image layer. Prints each
// form's time, its ratio to the raw form's and the mails found (the same in every form).
// Needs ewfacquire (ewf-tools) and qemu-img (qemu-utils); a form whose tool is missing is
// left out with a message.
#include "disk/DiskReaderChain.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SampleImage.h"
#include "raw/SearchTexts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t diskBytes = std::uint64_t{256} << 20;

// The sample disk followed by text-like filler, as free space full of old documents is:
// compressible, but not all zeros.
void writeDisk(const fs::path& image) {
    const std::vector<std::byte> sample = kelvane::sampleImageBytes();
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sample.data()),
              static_cast<std::streamsize>(sample.size()));
    std::mt19937 random(7);
    const std::string words[] = {"the ", "disk ", "mail ", "report ", "Subject ",
                                 "and ", "2006 ", "of ",   "\r\n",    "invoice "};
    std::string block;
    while (block.size() < (1 << 20)) {
        block += words[random() % 10];
    }
    block.resize(1 << 20);
    for (std::uint64_t written = sample.size(); written < diskBytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block[random() % block.size()] = static_cast<char>('a' + random() % 26);
    }
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct SearchRun {
    double seconds = 0;
    int mails = 0;
};

SearchRun searchOnce(const fs::path& image, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk = kelvane::openDisk(kelvane::DeviceMap::ofImages({image}), 0,
                                                       kelvane::PlatformKind::NT, bios);
    if (!disk.isOpen()) {
        std::fprintf(stderr, "cannot open %s: %s\n", image.c_str(), disk.reason.c_str());
        std::exit(1);
    }
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, disk.sectorCount};
    job.savePath = out.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, disk.chain->sectors(), texts, control};
    const auto start = Clock::now();
    kelvane::searchMailIndex(context);
    return {std::chrono::duration<double>(Clock::now() - start).count(), job.filesRecovered};
}

// The best of three runs: the machine is shared.
SearchRun search(const fs::path& image, const fs::path& out) {
    SearchRun best = searchOnce(image, out);
    for (int i = 0; i < 2; ++i) {
        best.seconds = std::min(best.seconds, searchOnce(image, out).seconds);
    }
    return best;
}

} // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("kelvane-image-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path raw = folder / "disk.img";
    writeDisk(raw);
    struct Form {
        const char* name;
        const char* tool;
        fs::path image;
        std::string command;
    };
    const std::vector<Form> forms = {
        {"E01 (compressed)", "ewfacquire", folder / "disk.E01",
         "ewfacquire -u -q -c fast -t '" + (folder / "disk").string() + "' '" + raw.string() + "'"},
        {"VMDK", "qemu-img", folder / "disk.vmdk",
         "qemu-img convert -f raw -O vmdk '" + raw.string() + "' '" +
             (folder / "disk.vmdk").string() + "'"},
    };
    const SearchRun baseline = search(raw, folder / "out");
    std::printf("raw mail search over a %llu MiB disk\n",
                static_cast<unsigned long long>(diskBytes >> 20));
    std::printf("  %-18s %8.3f s  1.00x  %d mails\n", "raw (baseline)", baseline.seconds,
                baseline.mails);
    for (const Form& form : forms) {
        if (!run(std::string("command -v ") + form.tool) || !run(form.command)) {
            std::printf("  %-18s skipped: %s is not installed or failed\n", form.name, form.tool);
            continue;
        }
        const SearchRun timed = search(form.image, folder / "out");
        std::printf("  %-18s %8.3f s  %.2fx  %d mails%s\n", form.name, timed.seconds,
                    timed.seconds / baseline.seconds, timed.mails,
                    timed.mails == baseline.mails ? "" : "  (DIFFERENT from raw)");
    }
    fs::remove_all(folder);
    return 0;
}
