// A termination request while a search retries a failing stretch of a slow disk, one where each
// request may take seconds: the search ends within a few requests of the signal, through the
// disk's whole reader chain (read-ahead cache, sector reader, the scans' retries and read-ahead
// thread). Requests are counted, not timed.
#include "cli/InterruptStopsRun.h"

#include "disk/DiskReaderChain.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"
#include "support/FakeDevices.h"
#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(InterruptStopsRun, aStopSignalEndsASearchOverAFailingDiskWithinAFewRequests) {
    constexpr std::uint64_t diskSectors = 40000;
    constexpr std::uint64_t deadFrom = 3000; // every sector from here on fails
    // Requests the scan may still make after the signal: the one under way on each of its two
    // threads and the first request of a read the scan's step had begun.
    constexpr std::size_t requestsAfterStop = 3;
    for (const bool contacts : {false, true}) {
        for (const std::uint32_t failureUnit : {0U, 8U}) {
            SCOPED_TRACE(std::string(contacts ? "contacts" : "mail") +
                         (failureUnit != 0 ? ", the disk says where reads fail" : ""));
            auto devices = std::make_unique<test::FakeDeviceTransport>();
            test::FakeDeviceTransport& fake = *devices;
            test::MemoryDisk& disk =
                fake.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(diskSectors));
            disk.tellWhereReadsFail(failureUnit);
            for (std::uint64_t sector = deadFrom; sector < diskSectors; ++sector) {
                disk.failSector(sector);
            }
            // The signal comes while a sector of the stretch is retried alone.
            std::size_t signalledAt = 0;
            fake.afterRequest = [&](std::size_t count) {
                const test::DeviceRequest& last = fake.requests.back();
                if (signalledAt == 0 && last.sectorCount == 1 &&
                    last.firstSector >= deadFrom + 20) {
                    signalledAt = count;
                    std::raise(SIGTERM);
                }
            };
            MissingBiosSectorLibrary bios;
            const OpenedDisk opened = openDisk(std::move(devices), 0, PlatformKind::NT, bios);
            ASSERT_TRUE(opened.isOpen());

            test::TempDir out;
            RecoveryJob job;
            job.diskNumber = 0;
            job.range = {0, diskSectors};
            job.savePath = out.path().string();
            job.contactsMode = contacts;
            MemorySearchView view;
            SearchViewTexts texts(view);
            RunControl control;
            RawSearchContext context{job, opened.chain->sectors(), texts, control};
            SearchResult result;
            {
                const cli::InterruptStopsRun interrupt(control);
                result = contacts ? searchAddressBooks(context) : searchMailIndex(context);
            }
            ASSERT_NE(signalledAt, 0U) << "the search never retried the failing stretch";
            EXPECT_TRUE(result.stopped);
            EXPECT_LE(fake.requests.size() - signalledAt, requestsAfterStop);
        }
    }
}

} // namespace
} // namespace kelvane
