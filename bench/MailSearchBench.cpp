// How fast the mail search runs against `cat` of the same image from the page cache, and how
// much memory it holds:
//   1. the signature scan of a 2 GiB image without traces: at least 0.8 times cat's throughput;
//   2. 2000 mails whose index lies 1 GiB before their messages, against the plain signature
//      scan of a range of the same size: at most 2 times as long;
//   3. a whole search of a 2 GiB image with 80 mails among 1.4 GiB of unrelated data: at most
//      2 times as long as cat; peak resident memory at most 100 MiB.
// Images are written to a temporary folder and read once before timing, so that every run
// reads from the page cache.
#include "disk/DiskReaderChain.h"
#include "job/MailIndexLayout.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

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

struct SearchRun {
    double seconds;
    int mails;
};

SearchRun timeSearchOnce(const fs::path& image, std::uint64_t first, std::uint64_t limit,
                         const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    kelvane::MissingBiosSectorLibrary bios;
    const kelvane::OpenedDisk disk = kelvane::openDisk(kelvane::DeviceMap::ofImages({image}), 0,
                                                       kelvane::PlatformKind::NT, bios);
    kelvane::SectorReader& reader = disk.chain->sectors();
    kelvane::RecoveryJob job;
    job.diskNumber = 0;
    job.range = {first, limit};
    job.savePath = out.string();
    kelvane::MemorySearchView view;
    kelvane::SearchViewTexts texts(view);
    kelvane::RunControl control;
    kelvane::RawSearchContext context{job, reader, texts, control};
    const auto start = Clock::now();
    kelvane::searchMailIndex(context);
    return {seconds(start), job.filesRecovered};
}

// The best of three runs: the machine is shared.
SearchRun timeSearch(const fs::path& image, std::uint64_t first, std::uint64_t limit,
                     const fs::path& out) {
    SearchRun best = timeSearchOnce(image, first, limit, out);
    for (int i = 0; i < 2; ++i) {
        const SearchRun again = timeSearchOnce(image, first, limit, out);
        best.seconds = std::min(best.seconds, again.seconds);
    }
    return best;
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
    // The baseline reads the same bytes: the same image with its index signature spoilt.
    {
        std::fstream image(carve, std::ios::binary | std::ios::in | std::ios::out);
        image.seekp(static_cast<std::streamoff>(indexSector * S));
        image.put('\0');
    }
    const SearchRun sameRange = timeSearch(carve, 0, carveBytes / S, folder / "out");
    std::printf("carving 2000 mails 1 GiB past their index: %.2f s (%d mails), plain scan of the "
                "same range %.2f s: %.2f x (target <= 2)\n",
                carved.seconds, carved.mails, sameRange.seconds,
                carved.seconds / sameRange.seconds);
    fs::remove(carve);
    if (carveOnly) {
        fs::remove_all(folder);
        return 0;
    }

    // 3. A whole search: 80 mails among 1.4 GiB of unrelated data.
    const fs::path whole = folder / "whole.img";
    const std::uint64_t wholeIndex = 1536 * MiB / S;
    writeImage(whole, twoGiB, 0, 1400 * MiB, mailbox(wholeIndex, wholeIndex * S + 8 * MiB, 80));
    const double catWhole = timeCat(whole);
    const SearchRun run = timeSearch(whole, 0, twoGiB / S, folder / "out");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("whole search, 2 GiB with 80 mails: %.2f s (%d mails), cat %.2f s: %.2f x cat "
                "(target <= 2); peak resident memory %.1f MiB (target <= 100)\n",
                run.seconds, run.mails, catWhole, run.seconds / catWhole,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    fs::remove_all(folder);
    return 0;
}
