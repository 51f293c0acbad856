// What hostile and failing disks cost the mail search, against baselines measured in the same
// run:
//   1. an index signature followed by thousands of records and no mails anywhere, on 64 MiB:
//      the whole search against the plain scan of the same range (the same image with its
//      signature spoilt): at most a small constant, whatever the number of records;
//   2. a disk whose 100 scattered bad sectors cost a fixed delay per attempt (5 ms, a fast
//      failing drive; real ones take far longer), against the same disk healthy: at most the
//      healthy time plus 2 attempts × 100 sectors × the delay. Besides the delays, each bad
//      sector costs the reads of its read-ahead window sector by sector (a fixed cost of well
//      under a millisecond from the page cache), which the second attempt's allowance covers.
// Images are written to a temporary folder and read once before timing, so that every run
// reads from the page cache.
#include "disk/DiskReaderChain.h"
#include "job/MailIndexLayout.h"
#include "platform/DeviceMap.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::uint64_t S = 512;
constexpr std::uint64_t MiB = 1024 * 1024;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Pseudo-random bytes from `first` to `limit`, zeros elsewhere; then the pieces.
void writeImage(const fs::path& file, std::uint64_t bytes, std::uint64_t first, std::uint64_t limit,
                const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
    { std::ofstream out(file, std::ios::binary | std::ios::trunc); }
    fs::resize_file(file, bytes);
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<std::uint64_t> chunk(MiB / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t at = first; at < limit; at += MiB) {
        for (auto& word : chunk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(std::min(MiB, limit - at)));
    }
    for (const auto& [offset, text] : pieces) {
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

// A device whose listed sectors fail, each attempt after a fixed delay, as a failing drive's
// retries do. Counts the attempts on bad sectors.
class FaultyDevice final : public kelvane::OpenDevice {
public:
    FaultyDevice(std::unique_ptr<kelvane::OpenDevice> inner, const std::set<std::uint64_t>& bad,
                 std::chrono::microseconds delay, int& attempts)
        : inner(std::move(inner)), bad(bad), delay(delay), attempts(attempts) {}

    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        const auto first = bad.lower_bound(byteOffset / S);
        if (first != bad.end() && *first < (byteOffset + destination.size() + S - 1) / S) {
            ++attempts;
            // Waits out the delay exactly: a sleep would add the scheduler's slack to each.
            const auto until = Clock::now() + delay;
            while (Clock::now() < until) {
            }
            return false;
        }
        return inner->readAt(byteOffset, destination);
    }
    std::optional<std::uint64_t> byteSize() override { return inner->byteSize(); }

private:
    std::unique_ptr<kelvane::OpenDevice> inner;
    const std::set<std::uint64_t>& bad;
    std::chrono::microseconds delay;
    int& attempts;
};

class FaultyTransport final : public kelvane::DeviceTransport {
public:
    FaultyTransport(std::unique_ptr<kelvane::DeviceTransport> inner, std::set<std::uint64_t> bad,
                    std::chrono::microseconds delay)
        : inner(std::move(inner)), bad(std::move(bad)), delay(delay) {}
    std::unique_ptr<kelvane::OpenDevice> open(std::string_view path) override {
        std::unique_ptr<kelvane::OpenDevice> device = inner->open(path);
        if (!device) {
            return nullptr;
        }
        return std::make_unique<FaultyDevice>(std::move(device), bad, delay, attempts);
    }
    int attempts = 0;

private:
    std::unique_ptr<kelvane::DeviceTransport> inner;
    std::set<std::uint64_t> bad;
    std::chrono::microseconds delay;
};

struct SearchRun {
    double seconds;
    int mails;
    int badAttempts;
};

SearchRun timeSearchOnce(const fs::path& image, const fs::path& out,
                         const std::set<std::uint64_t>& bad = {},
                         std::chrono::microseconds delay = {}) {
    fs::remove_all(out);
    fs::create_directories(out);
    // The failing drive sits under the chain's read-ahead, as a real one would.
    auto faulty = std::make_unique<FaultyTransport>(
        std::make_unique<kelvane::DeviceFileTransport>(kelvane::DeviceMap::ofImages({image})), bad,
        delay);
    const FaultyTransport& drive = *faulty;
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk =
        kelvane::openDisk(std::move(faulty), 0, kelvane::PlatformKind::NT, bios);
    kelvane::SectorReader& reader = disk.chain->sectors();
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, fs::file_size(image) / S};
    job.savePath = out.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, reader, texts, control};
    const auto start = Clock::now();
    kelvane::searchMailIndex(context);
    return {seconds(start), job.filesRecovered, drive.attempts};
}

// The best of three runs: the machine is shared.
SearchRun timeSearch(const fs::path& image, const fs::path& out,
                     const std::set<std::uint64_t>& bad = {},
                     std::chrono::microseconds delay = {}) {
    SearchRun best = timeSearchOnce(image, out, bad, delay);
    for (int i = 0; i < 2; ++i) {
        const SearchRun again = timeSearchOnce(image, out, bad, delay);
        best.seconds = std::min(best.seconds, again.seconds);
    }
    return best;
}

std::string recordBytes(std::uint32_t length, std::size_t size) {
    std::string record(size, 'r');
    record.replace(0, 4, kelvane::mail::recordMarker);
    for (std::size_t b = 0; b < 4; ++b) {
        record[4 + b] = static_cast<char>((length >> (8 * b)) & 0xFF);
    }
    return record;
}

std::string message(int number) {
    std::string text = "MIME-Version: 1.0\r\nDate: <" + std::to_string(number) +
                       ">\r\nFrom: IncrediMail user <u@example.org>\r\nX-Mailer: IncrediMail\r\n"
                       "Subject: bench\r\n\r\n";
    text.append(300 + static_cast<std::size_t>(number * 97 % 2000), 'b');
    text += "\r\n";
    return text;
}

} // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("kelvane-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::uint64_t imageBytes = 64 * MiB;

    // 1. A signature, then 8192 records 128 bytes apart (a chain 1 MiB long; more with
    // KELVANE_BENCH_RECORDS), and no mails.
    const fs::path hostile = folder / "hostile.img";
    const std::uint64_t indexSector = 2048;
    std::string index(kelvane::mail::indexSignature);
    index.append(52, 'h');
    const int recordCount = std::getenv("KELVANE_BENCH_RECORDS") != nullptr
                                ? std::atoi(std::getenv("KELVANE_BENCH_RECORDS"))
                                : 8192;
    for (int i = 0; i < recordCount; ++i) {
        index += recordBytes(1000 + static_cast<std::uint32_t>(i % 700), 128);
    }
    writeImage(hostile, imageBytes, indexSector * S + index.size() + MiB, imageBytes,
               {{indexSector * S, index}});
    const SearchRun search = timeSearch(hostile, folder / "out");
    {
        std::fstream image(hostile, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(indexSector * S));
        image.put('\0');
    }
    const SearchRun plain = timeSearch(hostile, folder / "out");
    std::printf("hostile index, %d records and no mails on 64 MiB: %.3f s (%d mails), plain scan "
                "of the range %.3f s: %.2f x (target: a small constant)\n",
                recordCount, search.seconds, search.mails, plain.seconds,
                search.seconds / plain.seconds);

    // 1b. The same index, and a header pattern of some other mailer in every sector after it,
    // at in-sector offsets that the records' passes look at.
    std::vector<std::pair<std::uint64_t, std::string>> decoys = {{indexSector * S, index}};
    const std::uint64_t decoyFirst = (indexSector * S + index.size()) / S + 8;
    for (std::uint64_t sector = decoyFirst; sector < imageBytes / S; ++sector) {
        decoys.push_back({sector * S + (sector * 37) % 480,
                          "MIME-Version: 1.0\r\nDate: decoy\r\nFrom: other@example.org\r\n"});
    }
    writeImage(hostile, imageBytes, 0, 0, decoys);
    const SearchRun decoyed = timeSearch(hostile, folder / "out");
    {
        std::fstream image(hostile, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(indexSector * S));
        image.put('\0');
    }
    const SearchRun decoyPlain = timeSearch(hostile, folder / "out");
    std::printf("hostile index, %d records and a foreign header in each of %llu sectors: %.3f s "
                "(%d mails), plain scan of the range %.3f s: %.2f x (target: a small constant)\n",
                recordCount, static_cast<unsigned long long>(imageBytes / S - decoyFirst),
                decoyed.seconds, decoyed.mails, decoyPlain.seconds,
                decoyed.seconds / decoyPlain.seconds);

    if (const char* only = std::getenv("KELVANE_BENCH_ONLY");
        only != nullptr && std::string(only) == "hostile") {
        fs::remove_all(folder);
        return 0; // for profiling the first case alone
    }

    // 2. 200 mails on 64 MiB, healthy and with 100 scattered bad sectors costing 5 ms an
    // attempt.
    const fs::path mailbox = folder / "mailbox.img";
    std::string records(kelvane::mail::indexSignature);
    records.append(52, 'h');
    std::string data;
    for (int i = 0; i < 200; ++i) {
        const std::string text = message(i);
        records += recordBytes(static_cast<std::uint32_t>(text.size()), 512);
        data += text;
    }
    const std::uint64_t dataOffset = 40 * MiB;
    writeImage(mailbox, imageBytes, 4 * MiB, 36 * MiB,
               {{indexSector * S, records}, {dataOffset, data}});
    // Scattered over the disk, but not in the index or the messages, so that both runs carve
    // the same mails.
    std::set<std::uint64_t> bad;
    for (std::uint64_t i = 0; bad.size() < 100; ++i) {
        const std::uint64_t sector = (i * 2654435761ULL) % (imageBytes / S);
        const bool inIndex = sector >= indexSector && sector <= indexSector + 210;
        const bool inData = sector >= dataOffset / S && sector <= (dataOffset + data.size()) / S;
        if (!inIndex && !inData) {
            bad.insert(sector);
        }
    }
    const auto delay = std::chrono::microseconds(5000);
    const SearchRun healthy = timeSearch(mailbox, folder / "out");
    const SearchRun failing = timeSearch(mailbox, folder / "out", bad, delay);
    const double allowed = healthy.seconds + 2.0 * 100 * 0.005;
    std::printf("100 bad sectors at 5 ms an attempt: %.3f s (%d mails, %d attempts on bad "
                "sectors), healthy %.3f s (%d mails): %.2f x; allowed %.3f s: %s\n",
                failing.seconds, failing.mails, failing.badAttempts, healthy.seconds, healthy.mails,
                failing.seconds / healthy.seconds, allowed,
                failing.seconds <= allowed ? "within" : "OVER");
    fs::remove_all(folder);
    return failing.seconds <= allowed ? 0 : 1;
}
