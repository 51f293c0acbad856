/*
 * Checks a cache placed between the scans and a device transport. The fake inner transport counts
 * its opens and records its requests, so the tests compare what the caller asked for with what
 * really reached the device. One test covers the reuse of an opened device, the other the handling
 * of sectors that cannot be read.
 */
#include "platform/CachingDeviceTransport.h"

#include "support/FakeDevices.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace kelvane {
namespace {

using test::FakeDeviceTransport;
using test::MemoryDisk;

TEST(CachingDeviceTransport, opensADeviceOnceForManyReadsAndAgainForAnotherPath) {
    FakeDeviceTransport inner;
    inner.addDisk("a", MemoryDisk(4)).put(0, "first");
    inner.addDisk("b", MemoryDisk(4)).put(0, "other");
    CachingDeviceTransport devices(inner);
    std::array<std::byte, 5> bytes{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(devices.open("a")->readAt(0, bytes));
    }
    // Three opens of the same path by the caller cost the inner transport one.
    EXPECT_EQ(inner.openCount, 1);
    ASSERT_TRUE(devices.open("b")->readAt(0, bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 5), "other");
    EXPECT_EQ(inner.openCount, 2);
    EXPECT_EQ(devices.open("missing"), nullptr);
    EXPECT_EQ(devices.open("missing"), nullptr); // a missing device is asked for every time
    // One open for "a", one for "b" and two for the missing device.
    EXPECT_EQ(inner.openCount, 4);
}

// The scans read the same sectors many ways: large runs, retries sector by sector, the same
// window again later. However they ask, each bad sector reaches the device at most twice, the
// good sectors around it still read, and the bad ones always fail.
TEST(CachingDeviceTransport, asksTheDeviceForEachBadSectorAtMostTwice) {
    constexpr std::uint64_t sectors = 4000;
    FakeDeviceTransport inner;
    // A reference, because the sectors must fail on the very disk the transport reads from.
    MemoryDisk& disk = inner.addDisk("a", MemoryDisk(sectors));
    disk.fillWithSectorNumbers();
    // The first and the last sector are bad, and so are two neighbouring pairs, so failures also
    // fall on the edges of the disk and side by side.
    const std::vector<std::uint64_t> bad = {0, 7, 8, 511, 512, 1999, 2500, 3999};
    for (const std::uint64_t sector : bad) {
        disk.failSector(sector);
    }
    const std::vector<std::byte> expected = disk.data();
    CachingDeviceTransport devices(inner, 64 * 1024);
    std::vector<std::byte> bytes(40 * 512);
    for (int pass = 0; pass < 3; ++pass) {
        // Runs of 40 sectors start 37 apart, so each shares 3 sectors with the next. The last one
        // starts at 3996 and is cut to the 4 sectors left.
        for (std::uint64_t first = 0; first < sectors; first += 37) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(40, sectors - first));
            const std::span<std::byte> run(bytes.data(), count * 512);
            const bool read = devices.open("a")->readAt(first * 512, run);
            bool touchesBad = false;
            for (std::uint64_t s = first; s < first + count; ++s) {
                touchesBad = touchesBad || std::count(bad.begin(), bad.end(), s) > 0;
            }
            // One bad sector fails the whole run, yet the loop below must still get every good
            // sector of that run when asking for it alone.
            EXPECT_EQ(read, !touchesBad) << first;
            for (std::uint64_t s = first; s < first + count; ++s) {
                const std::span<std::byte> one(bytes.data(), 512);
                const bool isBad = std::count(bad.begin(), bad.end(), s) > 0;
                EXPECT_EQ(devices.open("a")->readAt(s * 512, one), !isBad) << s;
                if (!isBad) {
                    EXPECT_TRUE(std::equal(one.begin(), one.end(), expected.begin() + s * 512));
                }
            }
        }
    }
    for (const std::uint64_t sector : bad) {
        // A request counts for each sector it covers, so a bad sector inside a long run has used
        // one of its two asks there.
        const auto asks = std::count_if(
            inner.requests.begin(), inner.requests.end(), [&](const test::DeviceRequest& request) {
                return sector >= request.firstSector &&
                       sector < request.firstSector + request.sectorCount;
            });
        EXPECT_LE(asks, 2) << "sector " << sector;
    }
}

} // namespace
} // namespace kelvane
