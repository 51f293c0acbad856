// The read-ahead stream under the scans: whatever the runs, their overlap, the reads and the
// jumps, it gives exactly what the zero-filling reader gives; it asks the device for whole runs
// and never reads ahead at or past its reach.
#include "disk/ReadAheadStream.h"

#include "support/FakeDevices.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace kelvane {
namespace {

const std::string disk0 = "\\\\.\\PhysicalDrive0";
using Reads = std::vector<std::pair<std::uint64_t, std::uint64_t>>; // first sector, count

struct Disk0 {
    explicit Disk0(bool withBadSector = true)
        : disk(devices.addDisk(disk0, test::MemoryDisk(300))) {
        disk.fillWithSectorNumbers();
        if (withBadSector) {
            disk.failSector(97);
        }
    }
    test::FakeDeviceTransport devices;
    test::MemoryDisk& disk;
    MissingBiosSectorLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    ZeroFillReader sectors{reader, disk0};
};

// True when the stream gives what the zero-filling reader gives for [first, + count): the
// bytes and the unreadable sectors.
::testing::AssertionResult givesTheSame(ReadAheadStream& stream, ZeroFillReader& direct,
                                        std::uint64_t first, std::uint64_t count) {
    std::vector<std::byte> got(count * 512, std::byte{0xEE});
    std::vector<std::byte> expected(count * 512, std::byte{0xEE});
    std::vector<std::uint64_t> gotUnreadable;
    std::vector<std::uint64_t> expectedUnreadable;
    stream.read(first, count, got.data(), &gotUnreadable);
    direct.read(first, count, expected.data(), &expectedUnreadable);
    if (got != expected || gotUnreadable != expectedUnreadable) {
        return ::testing::AssertionFailure() << "differs at " << first << " + " << count;
    }
    return ::testing::AssertionSuccess();
}

TEST(ReadAheadStream, givesWhatTheZeroFillingReaderGives) {
    struct Row {
        const char* name;
        std::uint64_t runSectors;
        std::uint64_t overlapSectors;
        std::uint64_t reachLimit;
        Reads reads;
    };
    const Row rows[] = {
        {"reads across the runs", 40, 0, 1000, {{0, 30}, {30, 30}, {60, 100}}},
        {"overlapping runs", 40, 5, 1000, {{0, 40}, {35, 40}, {70, 40}, {109, 3}}},
        {"a jump back and on", 40, 0, 1000, {{120, 10}, {10, 20}, {200, 90}}},
        {"a bad sector and the disk's end", 64, 1, 1000, {{90, 20}, {280, 40}}},
        {"past the reach", 40, 0, 50, {{0, 45}, {45, 20}, {100, 10}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Disk0 streamed;
        Disk0 direct;
        ReadAheadStream stream(streamed.sectors, row.runSectors, row.overlapSectors);
        stream.setReachLimit(row.reachLimit);
        for (const auto& [first, count] : row.reads) {
            EXPECT_TRUE(givesTheSame(stream, direct.sectors, first, count));
        }
    }
}

TEST(ReadAheadStream, asksForWholeRunsAndNothingAheadAtOrPastItsReach) {
    Disk0 disk(false);
    {
        ReadAheadStream stream(disk.sectors, 40);
        stream.setReachLimit(100);
        std::vector<std::byte> buffer(40 * 512);
        for (const std::uint64_t first : {0U, 40U, 80U}) {
            stream.read(first, 20, buffer.data());
        }
    }
    EXPECT_EQ(disk.devices.requests,
              (std::vector<test::DeviceRequest>{{0, 40}, {40, 40}, {80, 20}}));
}

TEST(ReadAheadStream, showsWhatOneRunHoldsWhereItLies) {
    Disk0 disk;
    ReadAheadStream stream(disk.sectors, 30, 10); // runs from 0, 20, 40 ...
    const std::span<const std::byte> held = stream.view(20, 30);
    ASSERT_EQ(held.size(), 30 * 512U);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), disk.disk.data().begin() + 20 * 512));
    EXPECT_TRUE(stream.view(45, 30).empty()); // across two runs
    std::vector<std::byte> copied(30 * 512);
    stream.read(45, 30, copied.data());
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), disk.disk.data().begin() + 45 * 512));
}

// Two threads read ahead where the device reads runs side by side: whatever a scan asks, in
// order, skipping on or jumping back, it gets what the zero-filling reader gives, and the stream
// never waits for a run nobody reads.
TEST(ReadAheadStream, givesTheSameWithTwoThreadsReadingAheadWhateverTheScanAsks) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Disk0 streamed;
        Disk0 direct;
        streamed.devices.readsRunsSideBySide = true;
        ZeroFillReader sideBySide(streamed.reader, disk0);
        ASSERT_TRUE(sideBySide.readsRunsConcurrently());
        ReadAheadStream stream(sideBySide, 8 + random() % 24, random() % 4);
        stream.setReachLimit(200 + random() % 120);
        std::uint64_t at = random() % 20;
        for (int step = 0; step < 40 && at < 300; ++step) {
            const std::uint64_t count = 1 + random() % 30;
            ASSERT_TRUE(givesTheSame(stream, direct.sectors, at, count));
            const std::uint32_t move = random() % 10;
            // Mostly on, sometimes a skip ahead or a jump back.
            at = move == 0 ? at / 2 : move == 1 ? at + 60 : at + random() % (count + 5);
        }
    }
}

} // namespace
} // namespace kelvane
