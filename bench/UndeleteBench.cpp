// What the undelete and the rescue cost against the raw mail search over the same disk, all
// measured in this run: a 2 GiB FAT32 image (mkfs.fat and mtools) holding a deleted mailbox of
// 2 000 mails. The undelete reads the file system's metadata and the mailbox's own clusters;
// the raw search reads every sector; the rescue does the undelete, then both sector searches
// (mails and address books), then keeps each mail once. Targets: the undelete takes at most
// the raw search's time (ratio <= 1), the rescue at most 1.2 times.
// The image is sparse and read once before timing, so both runs read from the page cache.
#include "BenchSupport.h"
#include "disk/DiskReaderChain.h"
#include "job/MailIndexLayout.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"
#include "rescue/Rescue.h"
#include "undelete/Undelete.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t S = 512;
constexpr int mailCount = 2000;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool run(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Inbox.imh and Inbox.imm in `folder`.
void writeMailbox(const fs::path& folder) {
    std::vector<std::string> mails;
    for (int i = 0; i < mailCount; ++i) {
        mails.push_back("MIME-Version: 1.0\r\nDate: Fri, 3 Mar 2006 09:05:07 "
                        "+0100\r\nFrom: bench@example.org\r\nSubject: mail " +
                        std::to_string(i) + "\r\nX-Mailer: IncrediMail (6291309)\r\n\r\n" +
                        std::string(500 + (i * 131) % 3000, 'x') + "\r\n");
    }
    const auto [index, messages] = kelvane::bench::indexedMailbox(mails);
    writeFile(folder / "Inbox.imh", index);
    writeFile(folder / "Inbox.imm", messages);
}

struct Disk {
    explicit Disk(const fs::path& image)
        : opened(kelvane::openDisk(kelvane::DeviceMap::ofImages({image}), 0,
                                   kelvane::PlatformKind::NT, bios)),
          reader(opened.chain->sectors()), sectors(opened.sectorCount) {}
    kelvane::MissingBiosSectorLibrary bios;
    kelvane::OpenedDisk opened;
    kelvane::SectorReader& reader;
    std::uint64_t sectors;
};

class QuietObserver final : public kelvane::UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

std::pair<double, std::size_t> timeUndelete(const fs::path& image, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    Disk disk(image);
    QuietObserver observer;
    const auto start = Clock::now();
    const kelvane::UndeleteResult result = kelvane::undeleteStoreFiles(
        {"\\\\.\\PhysicalDrive0", {0, disk.sectors}, out}, disk.reader, observer);
    const double taken = seconds(start);
    std::size_t mails = 0;
    for (const auto& mailbox : result.mailboxes) {
        mails += mailbox.mails.size();
    }
    return {taken, mails};
}

std::pair<double, int> timeRawSearch(const fs::path& image, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    Disk disk(image);
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, disk.sectors};
    job.savePath = out.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, disk.reader, texts, control};
    const auto start = Clock::now();
    kelvane::searchMailIndex(context);
    return {seconds(start), job.filesRecovered.load()};
}

// Notes when each phase begins, so that the bench shows where the rescue's time goes.
class PhaseClock final : public kelvane::RescueObserver {
public:
    void progress(kelvane::RescuePhase phase, int) override {
        const auto index = static_cast<std::size_t>(phase);
        if (!started[index]) {
            started[index] = Clock::now();
        }
    }
    std::array<std::optional<Clock::time_point>, 5> started;
};

std::pair<double, std::size_t> timeRescue(const fs::path& image, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    Disk disk(image);
    Disk second(image); // the address-book search reads beside the mail search
    PhaseClock observer;
    const auto start = Clock::now();
    const kelvane::RescueResult result = kelvane::rescueDisk(
        {0, "Complete Disk", {0, disk.sectors}, out, &second.reader}, disk.reader, observer);
    const double taken = seconds(start);
    if (std::getenv("KELVANE_BENCH_PHASES") != nullptr) {
        for (std::size_t phase = 0; phase < observer.started.size(); ++phase) {
            if (observer.started[phase]) {
                std::printf(
                    "    phase %zu begins at %.3f s\n", phase,
                    std::chrono::duration<double>(*observer.started[phase] - start).count());
            }
        }
    }
    return {taken, result.total().whole};
}

} // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    const fs::path image = folder / "disk.img";
    writeFile(image, "");
    fs::resize_file(image, 2ULL << 30);
    writeMailbox(folder);
    const std::string drive = "'" + image.string() + "'";
    if (!run("mkfs.fat -F 32 --invariant " + drive) || !run("mmd -i " + drive + " ::/Store") ||
        !run("mcopy -i " + drive + " '" + (folder / "Inbox.imh").string() + "' '" +
             (folder / "Inbox.imm").string() + "' ::/Store/") ||
        !run("mdel -i " + drive + " ::/Store/Inbox.imh ::/Store/Inbox.imm")) {
        std::fprintf(stderr, "bench_undelete: mkfs.fat and mtools are needed\n");
        fs::remove_all(folder);
        return 1;
    }
    // Both read the image once, so that what follows reads from the page cache.
    timeRawSearch(image, folder / "raw");
    double undelete = 1e9;
    double raw = 1e9;
    double rescue = 1e9;
    std::size_t undeleted = 0;
    std::size_t rescued = 0;
    int carved = 0;
    for (int round = 0; round < 3; ++round) { // the best of three: the machine is shared
        const auto [undeleteTime, mails] = timeUndelete(image, folder / "undelete");
        const auto [rawTime, files] = timeRawSearch(image, folder / "raw");
        const auto [rescueTime, whole] = timeRescue(image, folder / "rescue");
        rescue = std::min(rescue, rescueTime);
        rescued = whole;
        undelete = std::min(undelete, undeleteTime);
        raw = std::min(raw, rawTime);
        undeleted = mails;
        carved = files;
    }
    std::printf("undelete on a 2 GiB FAT32 image with a deleted mailbox of %d mails\n", mailCount);
    std::printf("  raw mail search (baseline): %.3f s, %d mails\n", raw, carved);
    std::printf("  undelete:                   %.3f s, %zu mails\n", undelete, undeleted);
    std::printf("  rescue:                     %.3f s, %zu mails whole\n", rescue, rescued);
    std::printf("  ratio undelete / raw search: %.3f (target <= 1)\n", undelete / raw);
    std::printf("  ratio rescue / raw search:   %.3f (target <= 1.2)\n", rescue / raw);
    fs::remove_all(folder);
    return undeleted == static_cast<std::size_t>(mailCount) ? 0 : 1;
}
