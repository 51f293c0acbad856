// Hostile message files, and what a listed mail costs in memory on every route that lists one.
//
// 1. Nothing but "MIME-Version: 1." repeated: every 16 bytes are a piece without a header line,
//    so nothing is listed; the listing is timed against `cat` of the same file.
// 2. The smallest mails there can be, "MIME-Version: 1.0" and a blank line, repeated: every
//    21 bytes are a mail. Memory per listed mail is measured for the file repair's listing and
//    for the undelete's repair of a copy, which lists and saves every mail (each route in a
//    child process of its own, so one route's peak does not hide the other's).
//
// KELVANE_BENCH_BYTES sets the first file's size (16 MiB by default); the second holds
// KELVANE_BENCH_MAILS mails (100 000 by default).
#include "BenchSupport.h"
#include "platform/OutputFolder.h"
#include "repair/MailListing.h"
#include "repair/MailResults.h"
#include "repair/MessageStore.h"
#include "undelete/CopyRepair.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kelvane::bench::numberFrom;
using kelvane::bench::peakResidentKiB;
using kelvane::bench::seconds;

namespace fs = std::filesystem;
using namespace kelvane;

void writeRepeated(const fs::path& file, const std::string& piece, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::string block;
    for (int i = 0; i < 4096; ++i) {
        block += piece;
    }
    for (std::uint64_t written = 0; written < bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<std::uint64_t>(block.size(), bytes - written)));
    }
}

// Runs `route` in a child, which prints its own line; the parent waits for it.
void inChild(const std::function<void()>& route) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        route();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

void printPerMail(const char* route, double mails, long beforeKiB, long afterKiB, double took) {
    const double grown = static_cast<double>(afterKiB - beforeKiB) * 1024.0;
    std::printf("%s: %.0f mails in %.2f s; peak memory %.1f MiB before, %.1f MiB after: %.0f "
                "bytes per listed mail\n",
                route, mails, took, beforeKiB / 1024.0, afterKiB / 1024.0,
                mails > 0 ? grown / mails : 0.0);
}

} // namespace

int main() {
    const std::uint64_t hostileBytes = numberFrom("KELVANE_BENCH_BYTES", std::uint64_t{16} << 20);
    const std::uint64_t smallMails = numberFrom("KELVANE_BENCH_MAILS", 100000);
    char folderTemplate[] = "/tmp/kelvane-bench-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::fprintf(stderr, "bench_hostile_listing: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path work = folderTemplate;

    const fs::path hostileFile = work / "Hostile.imm";
    writeRepeated(hostileFile, "MIME-Version: 1.", hostileBytes);
    const double catSeconds = seconds([&] {
        if (std::system(("cat '" + hostileFile.string() + "' > /dev/null").c_str()) != 0) {
            std::fprintf(stderr, "bench_hostile_listing: cat failed\n");
            std::exit(1);
        }
    });
    inChild([&] {
        MailResults results;
        SilentRepairView view;
        MailListing listing(results, view, programMessageNumbers(), work / "out");
        MessageStoreResult listed;
        const double listSeconds =
            seconds([&] { listed = readMessageStore(hostileFile, listing); });
        std::printf("%.0f MiB of repeated \"MIME-Version: 1.\": %zu rows, %llu not mails%s\n",
                    static_cast<double>(hostileBytes) / (1 << 20), results.rowCount(),
                    static_cast<unsigned long long>(listed.notMails),
                    listed.outcome == MessageStoreOutcome::Completed ? "" : " (listing failed)");
        std::printf("listing: %.3f s; cat: %.3f s; ratio listing/cat %.1f\n", listSeconds,
                    catSeconds, listSeconds / catSeconds);
    });

    const std::string smallest = "MIME-Version: 1.0\r\n\r\n";
    const fs::path smallFile = work / "Smallest.imm";
    writeRepeated(smallFile, smallest, smallMails * smallest.size());
    std::printf("%llu mails of %zu bytes each:\n", static_cast<unsigned long long>(smallMails),
                smallest.size());
    inChild([&] {
        MailResults results;
        SilentRepairView view;
        MailListing listing(results, view, programMessageNumbers(), work / "listed");
        const long before = peakResidentKiB();
        const double took = seconds([&] { readMessageStore(smallFile, listing); });
        printPerMail("file repair's listing", static_cast<double>(results.rowCount()), before,
                     peakResidentKiB(), took);
    });
    inChild([&] {
        fs::create_directories(work / "undeleted");
        std::optional<OutputFolder> folder = OutputFolder::open(work / "undeleted");
        if (!folder) {
            std::fprintf(stderr, "bench_hostile_listing: cannot open the output folder\n");
            return;
        }
        RepairedMailbox repaired;
        const long before = peakResidentKiB();
        const double took =
            seconds([&] { repairMailboxCopy(smallFile, *folder, nullptr, repaired); });
        printPerMail("undelete's repair of a copy (list and save)",
                     static_cast<double>(repaired.mails.size()), before, peakResidentKiB(), took);
    });
    fs::remove_all(work);
    return 0;
}
