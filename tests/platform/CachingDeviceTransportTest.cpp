#include "platform/CachingDeviceTransport.h"

#include "support/FakeDevices.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(inner.openCount, 1);
    ASSERT_TRUE(devices.open("b")->readAt(0, bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 5), "other");
    EXPECT_EQ(inner.openCount, 2);
    EXPECT_EQ(devices.open("missing"), nullptr);
    EXPECT_EQ(devices.open("missing"), nullptr); // a missing device is asked for every time
    EXPECT_EQ(inner.openCount, 4);
}

} // namespace
} // namespace kelvane
