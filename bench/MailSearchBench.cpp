// How fast the mail search runs against baselines measured in the same run, and how much
// memory the commands hold:
//   1. the signature scan of a 2 GiB image without traces: at least 0.8 times cat's throughput;
//   2. 2000 mails whose index lies 1 GiB before their messages, against the plain signature
//      scan of a range of the same size: at most 1.1 times as long; beside it, the time to
//      write the 2000 mails as files alone, the least the case can add to the scan;
//   3. a whole search of a 2 GiB image with 80 mails among 1.4 GiB of unrelated data: at most
//      as long as cat;
//   4. the whole search behind a device that charges 0.1 ms a request and 5 ms a failed sector,
//      with 100 scattered bad sectors, against the same device healthy: at most the healthy time
//      plus 2 x 5 ms x 100, plus 10 %;
//   5. the peak resident memory of each command of the program on the 2 GiB image: at most
//      64 MiB.
// Images are written to a temporary folder and read once before timing, so that every run
// reads from the page cache. The charged device time is counted, not slept.
#include "disk/DiskReaderChain.h"
#include "job/MailIndexLayout.h"
#include "platform/DeviceMap.h"
#include "platform/MemoryOutputs.h"
#include "platform/OutputFolder.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t S = 512;
constexpr std::uint64_t MiB = 1024 * 1024;

// Writes an image of `bytes` bytes: unrelated pseudo-random data where `noise` says so (zeros
// elsewhere, left sparse), then the pieces at their offsets.
struct Piece {
    std::uint64_t offset;
    std::string bytes;
};

void writeImage(const fs::path& file, std::uint64_t bytes, std::uint64_t noiseFirst,
                std::uint64_t noiseLimit, const std::vector<Piece>& pieces) {
    { std::ofstream out(file, std::ios::binary | std::ios::trunc); }
    fs::resize_file(file, bytes);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<std::uint64_t> chunk(MiB / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t at = noiseFirst; at < noiseLimit; at += MiB) {
        for (auto& word : chunk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(std::min(MiB, noiseLimit - at)));
    }
    for (const Piece& piece : pieces) {
        out.seekp(static_cast<std::streamoff>(piece.offset));
        out.write(piece.bytes.data(), static_cast<std::streamsize>(piece.bytes.size()));
    }
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double timeCat(const fs::path& image) {
    const std::string command = "cat '" + image.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) { // into the page cache
        std::fprintf(stderr, "cat failed\n");
    }
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cat failed\n");
        }
        best = std::min(best, seconds(start));
    }
    return best;
}

// A device over the image that charges what a disk would: a cost per request and one per bad
// sector a failed request touches (a run read stops at its first bad sector and says where).
// It counts how often each bad sector was asked.
struct DeviceCosts {
    std::set<std::uint64_t> badSectors;
    double requestSeconds = 0.0001;
    double failedSectorSeconds = 0.005;
    double charged = 0;
    std::uint64_t requests = 0;
    std::uint64_t failedRequests = 0;
    std::map<std::uint64_t, int> asks; // bad sector -> requests that touched it
};

class CostlyDevice final : public kelvane::OpenDevice {
public:
    CostlyDevice(std::unique_ptr<kelvane::OpenDevice> inner, DeviceCosts& costs)
        : inner(std::move(inner)), costs(costs) {}
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        ++costs.requests;
        costs.charged += costs.requestSeconds;
        const std::uint64_t first = byteOffset / S;
        const std::uint64_t limit = (byteOffset + destination.size() + S - 1) / S;
        int bad = 0;
        for (auto at = costs.badSectors.lower_bound(first);
             at != costs.badSectors.end() && *at < limit; ++at) {
            ++costs.asks[*at];
            ++bad;
        }
        if (bad > 0) {
            ++costs.failedRequests;
            costs.charged += bad * costs.failedSectorSeconds;
            return false;
        }
        return inner->readAt(byteOffset, destination);
    }
    // A disk reads a request in order and stops at its first bad sector; the kernel's buffered
    // reads then hand back what came before it.
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        ++costs.requests;
        costs.charged += costs.requestSeconds;
        const std::uint64_t limit = (byteOffset + destination.size() + S - 1) / S;
        const auto bad = costs.badSectors.lower_bound(byteOffset / S);
        if (bad == costs.badSectors.end() || *bad >= limit) {
            return inner->readAt(byteOffset, destination) ? std::optional(destination.size())
                                                          : std::nullopt;
        }
        ++costs.asks[*bad];
        ++costs.failedRequests;
        costs.charged += costs.failedSectorSeconds;
        const std::size_t before =
            static_cast<std::size_t>(std::max(*bad * S, byteOffset) - byteOffset);
        if (before > 0 && !inner->readAt(byteOffset, destination.first(before))) {
            return std::nullopt;
        }
        return before;
    }
    std::optional<std::uint64_t> byteSize() override { return inner->byteSize(); }

private:
    std::unique_ptr<kelvane::OpenDevice> inner;
    DeviceCosts& costs;
};

class CostlyTransport final : public kelvane::DeviceTransport {
public:
    CostlyTransport(const fs::path& image, DeviceCosts& costs)
        : files(kelvane::DeviceMap::ofImages({image})), costs(costs) {}
    std::unique_ptr<kelvane::OpenDevice> open(std::string_view devicePath) override {
        std::unique_ptr<kelvane::OpenDevice> device = files.open(devicePath);
        if (!device) {
            return nullptr;
        }
        return std::make_unique<CostlyDevice>(std::move(device), costs);
    }

private:
    kelvane::DeviceFileTransport files;
    DeviceCosts& costs;
};

struct SearchRun {
    double seconds;
    int mails;
};

// One search; with `costs`, through the costly device, whose charged time is added.
SearchRun timeSearchOnce(const fs::path& image, std::uint64_t first, std::uint64_t limit,
                         const fs::path& out, DeviceCosts* costs = nullptr, bool inMemory = false) {
    fs::remove_all(out);
    fs::create_directories(out);
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk =
        costs == nullptr ? kelvane::openDisk(kelvane::DeviceMap::ofImages({image}), 0,
                                             kelvane::PlatformKind::NT, bios)
                         : kelvane::openDisk(std::make_unique<CostlyTransport>(image, *costs), 0,
                                             kelvane::PlatformKind::NT, bios);
    kelvane::SectorReader& reader = disk.chain->sectors();
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {first, limit};
    job.savePath = out.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::MemoryOutputs memory(out);
    const kelvane::OutputFolder memoryFolder = memory.folder();
    kelvane::RawSearchContext context{job, reader, texts, control,
                                      inMemory ? &memoryFolder : nullptr};
    const double chargedBefore = costs == nullptr ? 0 : costs->charged;
    const auto start = Clock::now();
    kelvane::searchMailIndex(context);
    const double charged = costs == nullptr ? 0 : costs->charged - chargedBefore;
    return {seconds(start) + charged, job.filesRecovered};
}

// The best of three runs: the machine is shared.
SearchRun timeSearch(const fs::path& image, std::uint64_t first, std::uint64_t limit,
                     const fs::path& out, bool inMemory = false) {
    SearchRun best = timeSearchOnce(image, first, limit, out, nullptr, inMemory);
    for (int i = 0; i < 2; ++i) {
        const SearchRun again = timeSearchOnce(image, first, limit, out, nullptr, inMemory);
        best.seconds = std::min(best.seconds, again.seconds);
    }
    return best;
}

// The peak resident memory of the program `kelvane` beside this one, run with `arguments`
// (in MiB), or a negative value when it cannot be run.
double peakMemoryOf(const std::vector<std::string>& arguments, const fs::path& home) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kelvane";
    if (!fs::exists(program)) {
        return -1;
    }
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The program's settings, reports and install folder live in the bench's own folder.
    std::vector<std::string> environment = {
        "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "KELVANE_REGISTRY=" + (home / "registry.sqlite").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string message(int number) {
    std::string text =
        (number % 2 ? "MIME-Version: 1.0\r\nMessage-Id: <" : "MIME-Version: 1.0\r\nDate: <") +
        std::to_string(number) +
        ">\r\nFrom: IncrediMail user <u@example.org>\r\nX-Mailer: IncrediMail\r\n"
        "Subject: bench\r\n\r\n";
    text.append(200 + static_cast<std::size_t>(number * 97 % 3000), 'b');
    text += "\r\n";
    return text;
}

// Writes the `count` mails of the bench's mailbox as files through the program's own output
// layer, as a search names them, and times it: the least the carving case must add to the scan
// when its mails go to files. Best of three.
double timeWritingMails(const fs::path& out, int count) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = Clock::now();
        const std::optional<kelvane::OutputFolder> folder = kelvane::OutputFolder::open(out);
        for (int i = 0; folder && i < count; ++i) {
            std::optional<kelvane::OutputFile> file =
                folder->createFile("eml" + std::to_string(i) + ".eml");
            if (!file || !file->write(message(i)) || !file->commit()) {
                std::fprintf(stderr, "writing the mails failed\n");
                return -1;
            }
        }
        best = std::min(best, seconds(start));
    }
    return best;
}

// An index at `indexSector` for `count` messages stored back to back from `dataOffset`.
std::vector<Piece> mailbox(std::uint64_t indexSector, std::uint64_t dataOffset, int count) {
    std::string index(kelvane::mail::indexSignature);
    index.append(52, 'h');
    std::string data;
    for (int i = 0; i < count; ++i) {
        const std::string text = message(i);
        std::string record(512, 'r'); // one record a sector
        record.replace(0, 4, std::string("\0\0\3\0", 4));
        const auto length = static_cast<std::uint32_t>(text.size());
        for (int b = 0; b < 4; ++b) {
            record[4 + static_cast<std::size_t>(b)] = static_cast<char>((length >> (8 * b)) & 0xFF);
        }
        index += record;
        data += text;
    }
    return {{indexSector * S, index}, {dataOffset, data}};
}

} // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("kelvane-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::uint64_t twoGiB = 2048 * MiB;
    const std::uint64_t oneGiB = 1024 * MiB;

    const char* only = std::getenv("KELVANE_BENCH_ONLY"); // "carve" profiles the carving alone
    const bool carveOnly = only != nullptr && std::string(only) == "carve";

    // The whole image (80 mails among 1.4 GiB of unrelated data) is made first, and each
    // command's memory measured on it while this process is still small: a program started
    // from here counts this process's peak so far as its own.
    const fs::path whole = folder / "whole.img";
    const std::uint64_t wholeIndex = 1536 * MiB / S;
    if (!carveOnly) {
        writeImage(whole, twoGiB, 0, 1400 * MiB, mailbox(wholeIndex, wholeIndex * S + 8 * MiB, 80));
        timeCat(whole);
        const fs::path home = folder / "home";
        fs::create_directories(home);
        const std::string image = whole.string();
        const std::string out = (folder / "out").string();
        const std::vector<std::vector<std::string>> commands = {
            {"--image", image, "disks"},
            {"--image", image, "partitions"},
            {"--image", image, "recover", "mail", "--out", out + "-mail"},
            {"--image", image, "recover", "contacts", "--out", out + "-contacts"},
            {"--image", image, "undelete", "--out", out + "-undelete"},
            {"--image", image, "rescue", "--out", out + "-rescue"},
        };
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::printf("(a program started from the bench counts at least %.1f MiB, the bench's own "
                    "peak so far)\n",
                    static_cast<double>(before.ru_maxrss) / 1024.0);
        for (const std::vector<std::string>& command : commands) {
            std::string name;
            for (std::size_t i = 2; i < command.size() && command[i] != "--out"; ++i) {
                name += (name.empty() ? "" : " ") + command[i];
            }
            const double peak = peakMemoryOf(command, home);
            if (peak < 0) {
                std::printf("peak resident memory, kelvane %s: not measured (program not built)\n",
                            name.c_str());
            } else {
                std::printf("peak resident memory, kelvane %s: %.1f MiB (target <= 64)\n",
                            name.c_str(), peak);
            }
        }
    }

    // 1. Signature scan of an image without traces.
    const fs::path plain = folder / "plain.img";
    writeImage(plain, twoGiB, 0, 0, {});
    const double catPlain = carveOnly ? 1 : timeCat(plain);
    const SearchRun scan =
        carveOnly ? SearchRun{1, 0} : timeSearch(plain, 0, twoGiB / S, folder / "out");
    std::printf("signature scan, 2 GiB without traces: %.2f s, cat %.2f s: throughput %.2f x cat "
                "(target >= 0.8)\n",
                scan.seconds, catPlain, catPlain / scan.seconds);

    // 2. Carving 2000 mails whose index lies 1 GiB before them, the gap full of other data.
    const fs::path carve = folder / "carve.img";
    const std::uint64_t carveBytes = oneGiB + 64 * MiB;
    const std::uint64_t indexSector = 2048;
    const std::uint64_t dataOffset = indexSector * S + oneGiB;
    writeImage(carve, carveBytes, indexSector * S + 4 * MiB, dataOffset,
               mailbox(indexSector, dataOffset, 2000));
    timeCat(carve);
    const SearchRun carved = timeSearch(carve, 0, carveBytes / S, folder / "out");
    const SearchRun carvedInMemory = timeSearch(carve, 0, carveBytes / S, folder / "out", true);
    // The baseline reads the same bytes: the same image with its index signature spoilt.
    {
        std::fstream image(carve, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(indexSector * S));
        image.put('\0');
    }
    const SearchRun sameRange = timeSearch(carve, 0, carveBytes / S, folder / "out");
    std::printf("carving 2000 mails 1 GiB past their index: %.2f s (%d mails), plain scan of the "
                "same range %.2f s: %.2f x (target <= 1.1); with the mails kept in memory "
                "instead of written to files %.2f s: %.2f x\n",
                carved.seconds, carved.mails, sameRange.seconds, carved.seconds / sameRange.seconds,
                carvedInMemory.seconds, carvedInMemory.seconds / sameRange.seconds);
    // The mails lie after the gap, so their files cannot be written while it is read.
    const double writing = timeWritingMails(folder / "out", 2000);
    std::printf("writing the 2000 mails alone, as files: %.2f s; plain scan plus that: %.2f x the "
                "plain scan, the least the carving case can take with files\n",
                writing, (sameRange.seconds + writing) / sameRange.seconds);
    fs::remove(carve);
    if (carveOnly) {
        fs::remove_all(folder);
        return 0;
    }

    // 3. A whole search: 80 mails among 1.4 GiB of unrelated data.
    const double catWhole = timeCat(whole);
    const SearchRun run = timeSearch(whole, 0, twoGiB / S, folder / "out");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("whole search, 2 GiB with 80 mails: %.2f s (%d mails), cat %.2f s: %.2f x cat "
                "(target <= 1.0)\n",
                run.seconds, run.mails, catWhole, run.seconds / catWhole);

    // 4. The same search behind a disk that charges for requests and failed sectors.
    DeviceCosts healthy;
    const SearchRun healthyRun = timeSearchOnce(whole, 0, twoGiB / S, folder / "out", &healthy);
    DeviceCosts failing;
    constexpr int badSectorCount = 100;
    for (int i = 0; i < badSectorCount; ++i) {
        failing.badSectors.insert((7 + static_cast<std::uint64_t>(i) * 13 * MiB) / S + 3);
    }
    const SearchRun failingRun = timeSearchOnce(whole, 0, twoGiB / S, folder / "out", &failing);
    int mostAsks = 0;
    for (const auto& [sector, asks] : failing.asks) {
        mostAsks = std::max(mostAsks, asks);
    }
    const double allowed =
        (healthyRun.seconds + 2 * failing.failedSectorSeconds * badSectorCount) * 1.1;
    std::printf("failing device, %d bad sectors: %.2f s (%d mails, %llu requests, %llu failed, "
                "a bad sector asked at most %d times), healthy %.2f s (%d mails, %llu requests): "
                "%.2f x the allowed %.2f s (target <= 1)\n",
                badSectorCount, failingRun.seconds, failingRun.mails,
                static_cast<unsigned long long>(failing.requests),
                static_cast<unsigned long long>(failing.failedRequests), mostAsks,
                healthyRun.seconds, healthyRun.mails,
                static_cast<unsigned long long>(healthy.requests), failingRun.seconds / allowed,
                allowed);

    std::printf("peak resident memory, the searches above: %.1f MiB (target <= 64)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    fs::remove_all(folder);
    return 0;
}
