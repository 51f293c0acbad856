// A hostile message file: nothing but "MIME-Version: 1." repeated, so that every 16 bytes make
// a row. Lists it in one run against `cat` of the same file, and prints what the listing costs
// per row in memory and how its peak compares with the file's size. The listing holds per row
// only the row's own item, so memory grows by a small constant per row whatever the file.
//
// KELVANE_BENCH_BYTES sets the file's size (16 MiB by default).
#include "repair/MailListing.h"
#include "repair/MailResults.h"
#include "repair/MessageStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace kelvane;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    const char* sizeText = std::getenv("KELVANE_BENCH_BYTES");
    const std::uint64_t bytes = sizeText != nullptr && *sizeText != '\0'
                                    ? std::strtoull(sizeText, nullptr, 10)
                                    : std::uint64_t{16} << 20;
    char folderTemplate[] = "/tmp/kelvane-bench-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::fprintf(stderr, "bench_hostile_listing: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path work = folderTemplate;
    const fs::path messageFile = work / "Hostile.imm";
    {
        std::ofstream out(messageFile, std::ios::binary);
        const std::string piece = "MIME-Version: 1.";
        std::string block;
        for (int i = 0; i < 4096; ++i) {
            block += piece;
        }
        for (std::uint64_t written = 0; written < bytes; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(block.size(), bytes - written)));
        }
    }

    const double catSeconds = seconds([&] {
        if (std::system(("cat '" + messageFile.string() + "' > /dev/null").c_str()) != 0) {
            std::fprintf(stderr, "bench_hostile_listing: cat failed\n");
            std::exit(1);
        }
    });

    MailResults results;
    SilentRepairView view;
    MailListing listing(results, view, programMessageNumbers(), work / "out");
    const long before = peakResidentKiB();
    MessageStoreResult listed;
    const double listSeconds = seconds([&] { listed = readMessageStore(messageFile, listing); });
    const long after = peakResidentKiB();

    const double rows = static_cast<double>(results.rowCount());
    const double grownBytes = static_cast<double>(after - before) * 1024.0;
    std::printf("bench_hostile_listing: %.0f MiB of repeated \"MIME-Version: 1.\", %.0f rows%s\n",
                static_cast<double>(bytes) / (1 << 20), rows,
                listed.outcome == MessageStoreOutcome::Completed ? "" : " (listing failed)");
    std::printf("listing: %.3f s; cat: %.3f s; ratio listing/cat %.1f\n", listSeconds, catSeconds,
                listSeconds / catSeconds);
    std::printf("peak memory: %.1f MiB before, %.1f MiB after: %.0f bytes per row, %.1f times "
                "the file's size\n",
                before / 1024.0, after / 1024.0, rows > 0 ? grownBytes / rows : 0.0,
                grownBytes / static_cast<double>(bytes));
    fs::remove_all(work);
    return 0;
}
