// An image whose library decodes it a window at a time: a damaged window is asked of the
// library once or twice however the readers above ask for its sectors (alone, in runs, through
// the read-ahead cache and the scans' retries), every other sector still reads, and nothing is
// read past the media's bound.
#include "platform/ImageWindowDevice.h"

#include "disk/ZeroFillReader.h"
#include "platform/CachingDeviceTransport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace kelvane {
namespace {

constexpr std::uint64_t windowBytes = 64 * 1024;
constexpr std::uint64_t windowCount = 8;
constexpr std::uint64_t mediaBytes = windowBytes * windowCount;

std::byte patternByte(std::uint64_t offset) {
    return static_cast<std::byte>((offset / 512 * 7 + offset % 512) & 0xFF);
}

// What the library was asked, kept by the test while the device owns the library.
struct LibraryLog {
    int calls = 0;
    int badWindowCalls = 0; // calls that began in a damaged window
};

// A library that decodes whole windows, as an AFF's pages: a read that begins in a damaged
// window fails; one that reaches a damaged window later ends before it.
class WindowedLibrary final : public ImageLibrarySource {
public:
    WindowedLibrary(LibraryLog& log, std::set<std::uint64_t> damaged)
        : log(log), damaged(std::move(damaged)) {}

    std::optional<std::size_t> read(std::uint64_t byteOffset,
                                    std::span<std::byte> destination) override {
        ++log.calls;
        if (damaged.contains(byteOffset / windowBytes)) {
            ++log.badWindowCalls;
            return std::nullopt;
        }
        std::size_t done = 0;
        while (done < destination.size() && byteOffset + done < mediaBytes * 4 &&
               !damaged.contains((byteOffset + done) / windowBytes)) {
            destination[done] = patternByte(byteOffset + done);
            ++done;
        }
        return done == 0 ? std::nullopt : std::optional(done);
    }

private:
    LibraryLog& log;
    std::set<std::uint64_t> damaged;
};

// Hands out the one device under test, as the device map's transport does for an image.
class OneDeviceTransport final : public DeviceTransport {
public:
    explicit OneDeviceTransport(OpenDevice& device) : device(device) {}
    std::unique_ptr<OpenDevice> open(std::string_view) override {
        return std::make_unique<Handle>(device);
    }

private:
    class Handle final : public OpenDevice {
    public:
        explicit Handle(OpenDevice& device) : device(device) {}
        bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
            return device.readAt(byteOffset, destination);
        }
        std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                       std::span<std::byte> destination) override {
            return device.readRunUntilFailure(byteOffset, destination);
        }
        std::optional<std::uint64_t> byteSize() override { return device.byteSize(); }

    private:
        OpenDevice& device;
    };
    OpenDevice& device;
};

TEST(ImageWindowDevice, asksTheLibraryForADamagedWindowAtMostTwiceHoweverItIsRead) {
    const std::set<std::uint64_t> damaged = {2, 3, 7};
    const auto isDamaged = [&](std::uint64_t sector) {
        return damaged.contains(sector * 512 / windowBytes);
    };
    struct Way {
        const char* name;
        // Reads every sector of the media somehow; says which sectors failed.
        std::function<std::set<std::uint64_t>(OpenDevice&, std::vector<std::byte>&)> readAll;
    };
    const auto sectorBySector = [](OpenDevice& device, std::vector<std::byte>& media) {
        std::set<std::uint64_t> failed;
        for (std::uint64_t sector = 0; sector < mediaBytes / 512; ++sector) {
            if (!device.readAt(sector * 512, std::span(media).subspan(sector * 512, 512))) {
                failed.insert(sector);
            }
        }
        return failed;
    };
    const std::vector<Way> ways = {
        {"sector by sector", sectorBySector},
        {"in runs of 40 sectors, then the failed ones alone",
         [&](OpenDevice& device, std::vector<std::byte>& media) {
             for (std::uint64_t at = 0; at < mediaBytes; at += 40 * 512) {
                 const std::size_t count = std::min<std::uint64_t>(40 * 512, mediaBytes - at);
                 device.readAt(at, std::span(media).subspan(at, count));
             }
             return sectorBySector(device, media);
         }},
        {"in runs read up to their first failure",
         [&](OpenDevice& device, std::vector<std::byte>& media) {
             std::set<std::uint64_t> failed;
             for (std::uint64_t sector = 0; sector < mediaBytes / 512;) {
                 const std::size_t read =
                     device
                         .readRunUntilFailure(sector * 512, std::span(media).subspan(sector * 512))
                         .value_or(0);
                 sector += read / 512;
                 if (sector < mediaBytes / 512 && read % 512 == 0) {
                     failed.insert(sector++);
                 }
             }
             return failed;
         }},
        {"by the scans' reader through the read-ahead cache",
         [&](OpenDevice& device, std::vector<std::byte>& media) {
             OneDeviceTransport inner(device);
             CachingDeviceTransport cached(inner);
             MissingBiosSectorLibrary bios;
             SectorReader sectors(PlatformKind::NT, cached, bios);
             ZeroFillReader reader(sectors, "disk");
             std::vector<std::uint64_t> unreadable;
             for (int pass = 0; pass < 2; ++pass) {
                 unreadable.clear();
                 reader.readRun(0, mediaBytes / 512, media.data(), &unreadable);
                 reader.read(0, mediaBytes / 512, media.data(), &unreadable);
             }
             return std::set<std::uint64_t>(unreadable.begin(), unreadable.end());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        LibraryLog log;
        const std::unique_ptr<OpenDevice> device = openImageWindows(
            std::make_unique<WindowedLibrary>(log, damaged), mediaBytes, windowBytes);
        std::vector<std::byte> media(mediaBytes);
        const std::set<std::uint64_t> failed = way.readAll(*device, media);

        std::set<std::uint64_t> expectedFailed;
        for (std::uint64_t sector = 0; sector < mediaBytes / 512; ++sector) {
            if (isDamaged(sector)) {
                expectedFailed.insert(sector);
            } else {
                ASSERT_EQ(media[sector * 512 + 3], patternByte(sector * 512 + 3)) << sector;
            }
        }
        EXPECT_EQ(failed, expectedFailed);
        EXPECT_LE(log.badWindowCalls, 2 * static_cast<int>(damaged.size()));
    }
}

// The library would answer past the bound (an image that claims more than it holds): the
// device neither asks it nor counts those bytes.
TEST(ImageWindowDevice, readsNothingPastTheMediaBound) {
    LibraryLog log;
    const std::uint64_t bound = 3 * windowBytes + 1024;
    const std::unique_ptr<OpenDevice> device = openImageWindows(
        std::make_unique<WindowedLibrary>(log, std::set<std::uint64_t>{}), bound, windowBytes);
    EXPECT_EQ(device->byteSize(), bound);
    std::vector<std::byte> bytes(4096);
    EXPECT_TRUE(device->readAt(bound - 1024, std::span(bytes).first(1024)));
    EXPECT_FALSE(device->readAt(bound - 1024, bytes));
    EXPECT_EQ(device->readRunUntilFailure(bound - 1024, bytes), std::optional<std::size_t>(1024));
    const int callsBefore = log.calls;
    EXPECT_FALSE(device->readAt(bound, std::span(bytes).first(512)));
    EXPECT_EQ(device->readRunUntilFailure(bound + 512, bytes), std::optional<std::size_t>(0));
    EXPECT_EQ(log.calls, callsBefore);
}

} // namespace
} // namespace kelvane
