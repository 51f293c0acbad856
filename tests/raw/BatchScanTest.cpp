// The batch loop under both raw searches: which batches it reads for a range and a step's
// answers, that it stops when told, reports every batch and never shows stale bytes.
#include "raw/BatchScan.h"

#include "support/FakeDevices.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kelvane {
namespace {

// Drives the batch loop over an in-memory disk and compares the batches it offers with expected
// ones. The fixture's scan() notes the first sector and count of each batch, then answers with the
// next scripted step, so a row steers the loop without looking at any data. Outcomes are read from
// the noted batches, from the observer's positions and activities, and from the return value,
// which is true when the scan was stopped. After an advance the next batch starts on the last
// sector of the one before.
const std::string disk0 = "\\\\.\\PhysicalDrive0";
using Batches = std::vector<std::pair<std::uint64_t, std::uint64_t>>; // first sector, count

class RecordingObserver : public SearchObserver {
public:
    void statusChanged(const SearchStatus& status) override { statuses.push_back(status.activity); }
    void progressed(const ScanPosition& position) override { positions.push_back(position); }
    void fileCarved(const CarvedFile&) override {}
    void filesCounted(int) override {}

    std::vector<SearchActivity> statuses;
    std::vector<ScanPosition> positions;
};

class BatchScanTest : public testing::Test {
protected:
    // The disk is a reference into devices, obtained by a call on it, so devices must stay
    // declared before disk.
    explicit BatchScanTest(std::uint64_t diskSectors = 4000)
        : disk(devices.addDisk(disk0, test::MemoryDisk(diskSectors))) {
        job.diskNumber = 0;
    }

    // Runs the scan; the step answers from `steps` in order, then advances.
    bool scan(SectorRange range, BatchScanShape shape, std::vector<BatchStep> steps = {}) {
        BatchScan batchScan(context, sectors, shape);
        std::size_t answered = 0;
        // Once the scripted steps run out the answer is advance, so an empty list walks the whole
        // range.
        return batchScan.run(range, [&](ScanBatch& batch) {
            batches.emplace_back(batch.firstSector(), batch.sectorCount());
            return answered < steps.size() ? steps[answered++] : BatchStep::advance();
        });
    }

    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk;
    MissingBiosSectorLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    ZeroFillReader sectors{reader, disk0};
    RecoveryJob job;
    RecordingObserver observer;
    RunControl control;
    RawSearchContext context{job, reader, observer, control};
    Batches batches;
};

BatchScanShape withShortfall(std::uint64_t sectors) {
    BatchScanShape shape;
    shape.laterBatchShortfall = sectors;
    return shape;
}

TEST_F(BatchScanTest, readsTheBatchesTheRangeAndTheStepsCallFor) {
    struct Row {
        const char* name;
        SectorRange range;
        BatchScanShape shape;
        std::vector<BatchStep> steps;
        Batches expected;
    };
    // A range is a first sector and an exclusive limit. For {0, 2600} the batches start at 0, 999
    // and 1998, which leaves 2600 - 1998 = 602 sectors for the last. With limit 1049 only 50
    // sectors remain from 999 and the loop ends; with 1050 there are 51 and they are read. A
    // restart at 2500 keeps 1000 sectors although the limit is 3000, while a move there cuts the
    // batch to 500.
    const Row rows[] = {
        {"full batches share one sector, the rest is one short batch",
         {0, 2600},
         {},
         {},
         {{0, 1000}, {999, 1000}, {1998, 602}}},
        {"a remainder of 50 sectors is not read", {0, 1049}, {}, {}, {{0, 1000}}},
        {"51 sectors are read", {0, 1050}, {}, {}, {{0, 1000}, {999, 51}}},
        {"a range of one sector reads nothing", {5, 6}, {}, {}, {}},
        {"an empty range reads nothing", {7, 7}, {}, {}, {}},
        {"later batches can stop a sector short of the limit",
         {0, 1200},
         withShortfall(1),
         {},
         {{0, 1000}, {999, 200}}},
        {"without the shortfall they reach the limit", {0, 1200}, {}, {}, {{0, 1000}, {999, 201}}},
        {"a restart keeps the batch's size",
         {0, 3000},
         {},
         {BatchStep::restartAt(2500), BatchStep::finish()},
         {{0, 1000}, {2500, 1000}}},
        {"a move sizes the batch anew",
         {0, 3000},
         {},
         {BatchStep::moveTo(2500), BatchStep::finish()},
         {{0, 1000}, {2500, 500}}},
        {"a move past the limit ends the scan",
         {0, 3000},
         {},
         {BatchStep::moveTo(5000)},
         {{0, 1000}}},
        {"finish ends the scan", {0, 3000}, {}, {BatchStep::finish()}, {{0, 1000}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // scan() only appends, so the batches of the row before must go first.
        batches.clear();
        EXPECT_FALSE(scan(row.range, row.shape, row.steps));
        EXPECT_EQ(batches, row.expected);
    }
}

TEST_F(BatchScanTest, aStopEndsTheScanAndIsReported) {
    // The stop is requested before the run, so the step must not be called even once.
    control.requestStop();
    EXPECT_TRUE(scan({0, 3000}, {}));
    EXPECT_TRUE(batches.empty());

    // The fixture's control is already stopped, so a fresh one is needed to show that a step's own
    // stop answer also makes run() return true.
    RunControl running;
    RawSearchContext other{job, reader, observer, running};
    BatchScan batchScan(other, sectors, {});
    EXPECT_TRUE(batchScan.run({0, 3000}, [](ScanBatch&) { return BatchStep::stop(); }));
}

TEST_F(BatchScanTest, reportsEveryBatchAgainstTheLimit) {
    BatchScanShape shape;
    shape.batchActivity = SearchActivity::SearchingIndex;
    // The batches start at 100, 1099 and 2098; the reported bound stays at the range's limit,
    // 2300, for all three.
    scan({100, 2300}, shape);
    ASSERT_EQ(batches.size(), 3U);
    ASSERT_EQ(observer.positions.size(), 3U);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        EXPECT_EQ(observer.positions[i].sector, batches[i].first);
        EXPECT_EQ(observer.positions[i].boundSector, 2300U);
    }
    EXPECT_EQ(observer.statuses, std::vector<SearchActivity>(3, SearchActivity::SearchingIndex));
    EXPECT_EQ(job.lastBatchSector, batches.back().first);
}

TEST_F(BatchScanTest, aShortBatchShowsZerosPastItsSectorsNotTheBatchBefore) {
    disk.fillWithSectorNumbers();
    disk.data().resize(1100 * 512); // the second batch's last piece reaches past the disk
    BatchScanShape shape;
    shape.paddingBytes = 8;
    BatchScan batchScan(context, sectors, shape);
    std::vector<std::byte> second;
    batchScan.run({0, 1100}, [&](ScanBatch& batch) {
        // The first batch must be looked at too: bytes are read only on request, and without its
        // sector numbers in the buffer there would be nothing stale to find in the second.
        const ByteView bytes = batch.bytes();
        if (batch.firstSector() != 0) {
            second.assign(bytes.span().begin(), bytes.span().end());
        }
        return BatchStep::advance();
    });
    // At least the whole pieces (101 sectors read as 120); whatever follows is zeros.
    ASSERT_GE(second.size(), 120 * 512U);
    // Sectors 999 to 1099 come from the disk, the rest of the piece and the buffer are zeros.
    EXPECT_TRUE(
        std::equal(second.begin(), second.begin() + 101 * 512, disk.data().begin() + 999 * 512));
    // Had the buffer kept the first batch, these bytes would show the numbers of sector 101 and
    // those after it.
    EXPECT_TRUE(std::all_of(second.begin() + 101 * 512, second.end(),
                            [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(BatchScanTest, aStepThatDoesNotLookAtItsBytesCostsNoRead) {
    scan({0, 3000}, {});
    EXPECT_EQ(batches.size(), 3U);
    EXPECT_TRUE(devices.requests.empty());
}

} // namespace
} // namespace kelvane
