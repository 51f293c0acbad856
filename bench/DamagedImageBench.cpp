// What damage costs the readers, against baselines measured in the same run:
//   1. a compressed AFF image (16 MiB pages) with one damaged page, read whole by the scans'
//      reader in runs, against the same image undamaged: each page is decoded whole, so a
//      damaged page asked again for every sector costs one decoding a sector (thousands); it
//      should cost one or two. Needs affconvert (afflib-tools); left out with a message when
//      it is missing.
//   2. a mail search over a disk whose failing stretch answers each request after 20 ms (a fast
//      failing drive; real ones take far longer), stopped while it retries that stretch: the time
//      from the stop to the search's end, against 2 s.
#include "disk/DiskReaderChain.h"
#include "job/RunControl.h"
#include "platform/DeviceMap.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t S = 512;

double secondsSince(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Text-like filler: compressible, as disks full of old documents are, but not zeros.
void writeFiller(const fs::path& file, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(7);
    const std::string words[] = {"the ", "disk ", "mail ", "report ", "Subject ", "\r\n"};
    std::string block;
    while (block.size() < MiB) {
        block += words[random() % 6];
    }
    block.resize(MiB);
    for (std::uint64_t written = 0; written < bytes; written += MiB) {
        block[random() % MiB] = static_cast<char>('a' + random() % 26);
        out.write(block.data(), static_cast<std::streamsize>(MiB));
    }
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Spoils the compressed data of the AFF segment `page` in its middle.
bool damagePage(const fs::path& aff, const std::string& page) {
    std::ifstream in(aff, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 8; at + 16 <= bytes.size();) {
        const std::uint32_t nameBytes = bigEndian32(bytes, at + 4);
        const std::uint32_t dataBytes = bigEndian32(bytes, at + 8);
        if (bytes.compare(at + 16, nameBytes, page) == 0 && nameBytes == page.size()) {
            const std::size_t middle = at + 16 + nameBytes + dataBytes / 2;
            for (std::size_t i = 0; i < 64; ++i) {
                bytes[middle + i] = static_cast<char>(bytes[middle + i] ^ 0x5A);
            }
            std::ofstream(aff, std::ios::binary | std::ios::trunc)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return true;
        }
        at += 16 + nameBytes + dataBytes + 8;
    }
    return false;
}

struct WholeRead {
    double seconds = 0;
    std::size_t unreadable = 0;
};

// The whole disk through the scans' reader, in the runs the scans read.
WholeRead readWhole(const fs::path& image) {
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk = kelvane::openDisk(kelvane::DeviceMap::ofImages({image}), 0,
                                                       kelvane::PlatformKind::NT, bios);
    if (!disk.isOpen()) {
        std::fprintf(stderr, "cannot open %s: %s\n", image.c_str(), disk.reason.c_str());
        std::exit(1);
    }
    kelvane::ZeroFillReader reader(disk.chain->sectors(), disk.chain->devicePath());
    std::vector<std::byte> run(2048 * S);
    std::vector<std::uint64_t> unreadable;
    const auto start = Clock::now();
    for (std::uint64_t sector = 0; sector < disk.sectorCount; sector += 2048) {
        reader.readRun(sector, std::min<std::uint64_t>(2048, disk.sectorCount - sector), run.data(),
                       &unreadable);
    }
    return {secondsSince(start), unreadable.size()};
}

void damagedAffPage(const fs::path& folder) {
    if (std::system("command -v affconvert >/dev/null 2>&1") != 0) {
        std::printf("damaged AFF page: left out, affconvert is not installed\n");
        return;
    }
    const fs::path raw = folder / "disk.raw";
    writeFiller(raw, 48 * MiB);
    const fs::path healthy = folder / "healthy.aff";
    const fs::path damaged = folder / "damaged.aff";
    const std::string convert = "affconvert -o " + healthy.string() + " " + raw.string() +
                                " >/dev/null 2>&1 && cp " + healthy.string() + " " +
                                damaged.string();
    if (std::system(convert.c_str()) != 0 || !damagePage(damaged, "page1")) {
        std::printf("damaged AFF page: left out, the image could not be made\n");
        return;
    }
    const WholeRead baseline = readWhole(healthy);
    const WholeRead hurt = readWhole(damaged);
    std::printf("damaged AFF page: 48 MiB read in %.2f s undamaged, %.2f s with page 1 damaged "
                "(%.1fx; %zu sectors unreadable, one page is 32768)\n",
                baseline.seconds, hurt.seconds, hurt.seconds / baseline.seconds, hurt.unreadable);
}

// A disk whose sectors from `deadFrom` on fail, each request there after `delay`. Calls
// `onDeadRequest` with the requests made there so far.
class SlowFailingDevice final : public kelvane::OpenDevice {
public:
    SlowFailingDevice(std::unique_ptr<kelvane::OpenDevice> inner, std::uint64_t deadFrom,
                      std::chrono::milliseconds delay, std::atomic<int>& deadRequests)
        : inner(std::move(inner)), deadFrom(deadFrom), delay(delay), deadRequests(deadRequests) {}
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        if ((byteOffset + destination.size() + S - 1) / S > deadFrom) {
            ++deadRequests;
            std::this_thread::sleep_for(delay);
            return false;
        }
        return inner->readAt(byteOffset, destination);
    }
    std::optional<std::uint64_t> byteSize() override { return inner->byteSize(); }

private:
    std::unique_ptr<kelvane::OpenDevice> inner;
    std::uint64_t deadFrom;
    std::chrono::milliseconds delay;
    std::atomic<int>& deadRequests;
};

class SlowFailingTransport final : public kelvane::DeviceTransport {
public:
    SlowFailingTransport(const fs::path& image, std::uint64_t deadFrom)
        : inner(kelvane::DeviceMap::ofImages({image})), deadFrom(deadFrom) {}
    std::unique_ptr<kelvane::OpenDevice> open(std::string_view path) override {
        std::unique_ptr<kelvane::OpenDevice> device = inner.open(path);
        return device ? std::make_unique<SlowFailingDevice>(std::move(device), deadFrom,
                                                            std::chrono::milliseconds(20),
                                                            deadRequests)
                      : nullptr;
    }
    std::atomic<int> deadRequests{0};

private:
    kelvane::DeviceFileTransport inner;
    std::uint64_t deadFrom;
};

void stopOnASlowFailingDisk(const fs::path& folder) {
    const fs::path image = folder / "failing.img";
    writeFiller(image, 64 * MiB);
    auto transport = std::make_unique<SlowFailingTransport>(image, 4096);
    SlowFailingTransport& slow = *transport;
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk =
        kelvane::openDisk(std::move(transport), 0, kelvane::PlatformKind::NT, bios);
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, 64 * MiB / S};
    job.savePath = (folder / "out").string();
    fs::create_directories(job.savePath);
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, disk.chain->sectors(), texts, control};
    std::thread search([&] { kelvane::searchMailIndex(context); });
    while (slow.deadRequests < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int atStop = slow.deadRequests;
    const auto stopped = Clock::now();
    control.requestStop();
    search.join();
    const double answer = secondsSince(stopped);
    std::printf("stop while retrying a failing stretch (20 ms a request): the search ended %.2f s "
                "after the stop, %d requests later (allowance 2 s: %s)\n",
                answer, slow.deadRequests - atStop, answer <= 2.0 ? "within" : "OVER");
}

} // namespace

int main() {
    char folderName[] = "/tmp/kelvane-damaged-bench-XXXXXX";
    if (::mkdtemp(folderName) == nullptr) {
        return 1;
    }
    const fs::path folder = folderName;
    damagedAffPage(folder);
    stopOnASlowFailingDisk(folder);
    fs::remove_all(folder);
    return 0;
}
