// A termination request while a search retries a failing stretch of a slow disk, one where each
// request may take seconds: the search ends within a few requests of the signal, through the
// disk's whole reader chain (read-ahead cache, sector reader, the scans' retries and read-ahead
// thread). Requests are counted, not timed.
#include "cli/InterruptStopsRun.h"

#include "disk/DiskReaderChain.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"
#include "support/AddressBookBytes.h"
#include "support/FakeDevices.h"
#include "support/MailImageBuilder.h"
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

// Stops the run as the search begins to write the mail named `stopAt`.
class StopWhenSaving final : public SearchObserver {
public:
    StopWhenSaving(RunControl& control, std::string stopAt)
        : control(control), stopAt(std::move(stopAt)) {}
    void statusChanged(const SearchStatus& status) override {
        if (status.activity == SearchActivity::SavingMail &&
            status.outputPath.filename() == stopAt) {
            control.requestStop();
        }
    }
    void progressed(const ScanPosition&) override {}
    void fileCarved(const CarvedFile&) override {}
    void filesCounted(int) override {}

private:
    RunControl& control;
    std::string stopAt;
};

// A stop that comes while a mail is read cuts the reader's retries short, and what they did not
// ask reads as zeros without being named: that mail is dropped, never written as if whole; the
// mail written before the stop stays.
TEST(InterruptStopsRun, aMailWhoseReadingTheStopCutsShortIsNotWritten) {
    std::vector<std::string> messages;
    for (int i = 0; i < 3; ++i) {
        messages.push_back(test::makeMessage(i, {.bodyBytes = i == 1 ? 40000U : 300U}));
    }
    test::MailImageBuilder builder(3000);
    builder.putIndex(100, test::recordsFor(messages));
    builder.putMessages(1200 * 512, messages);
    auto devices = std::make_unique<test::FakeDeviceTransport>();
    test::MemoryDisk& disk = devices->addDisk("\\\\.\\PhysicalDrive0", builder.take());
    for (std::uint64_t sector = 1240; sector < 1250; ++sector) {
        disk.failSector(sector); // in the second mail's body
    }
    MissingBiosSectorLibrary bios;
    const OpenedDisk opened = openDisk(std::move(devices), 0, PlatformKind::NT, bios);
    ASSERT_TRUE(opened.isOpen());
    test::TempDir out;
    RecoveryJob job;
    job.range = {0, 3000};
    job.savePath = out.path().string();
    RunControl control;
    StopWhenSaving stopper(control, "eml1.eml");
    RawSearchContext context{job, opened.chain->sectors(), stopper, control};
    const SearchResult result = searchMailIndex(context);
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.files.size(), 1U);
    EXPECT_EQ(test::readWholeFile(out / "eml0.eml"), messages[0]);
    EXPECT_FALSE(std::filesystem::exists(out / "eml1.eml"));
}

// Says when a listing of contacts has begun.
class ListingWatch final : public SearchObserver {
public:
    void statusChanged(const SearchStatus& status) override {
        hasBegun = hasBegun || status.activity == SearchActivity::SearchingRecords;
    }
    void progressed(const ScanPosition&) override {}
    void fileCarved(const CarvedFile&) override {}
    void filesCounted(int) override {}
    bool hasBegun = false;
};

// The same for a listing of contacts: a stop while its book is read drops it.
TEST(InterruptStopsRun, aListingWhoseReadingTheStopCutsShortIsNotWritten) {
    const test::Contact carol = {{1, "Carol"}, {3, "carol@example.com"}};
    test::MemoryDisk image(3000);
    image.put(200 * 512, test::addressBookBytes({carol, carol, carol}));
    auto devices = std::make_unique<test::FakeDeviceTransport>();
    test::FakeDeviceTransport& fake = *devices;
    fake.addDisk("\\\\.\\PhysicalDrive0", std::move(image)).failSector(207);
    RunControl control;
    ListingWatch watch;
    fake.afterRequest = [&](std::size_t) {
        const test::DeviceRequest& last = fake.requests.back();
        if (watch.hasBegun && last.firstSector >= 200 && last.firstSector < 216) {
            control.requestStop(); // while the book is read for its listing
        }
    };
    MissingBiosSectorLibrary bios;
    const OpenedDisk opened = openDisk(std::move(devices), 0, PlatformKind::NT, bios);
    ASSERT_TRUE(opened.isOpen());
    test::TempDir out;
    RecoveryJob job;
    job.range = {0, 3000};
    job.savePath = out.path().string();
    job.contactsMode = true;
    RawSearchContext context{job, opened.chain->sectors(), watch, control};
    const SearchResult result = searchAddressBooks(context);
    ASSERT_TRUE(watch.hasBegun);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

} // namespace
} // namespace kelvane
