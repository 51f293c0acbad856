// A rescue whose file systems' route fails while the mail search runs beside it: the search
// stops soon, what it found is folded and kept, no staging is left for the next rescue to
// refuse, and the failure is named.
#include "rescue/Rescue.h"
#include "support/ExtImage.h"
#include "support/FakeDevices.h"
#include "support/MailImageBuilder.h"
#include "support/QuietRescue.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::QuietRescue;

// The disk's sectors from `gateSector` on are given only once the run has been asked to stop,
// or after two seconds: a search that nothing stops then goes on past the gate.
class GatedTransport final : public DeviceTransport {
public:
    GatedTransport(DeviceTransport& inner, std::uint64_t gateSector, const RunControl& control)
        : inner(inner), gateByte(gateSector * 512), control(control) {}

    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override {
        std::unique_ptr<OpenDevice> device = inner.open(devicePath);
        return device ? std::make_unique<Device>(*this, std::move(device)) : nullptr;
    }

    std::atomic<bool> gateReached{false};
    std::atomic<bool> isOpen{false};

private:
    class Device final : public OpenDevice {
    public:
        Device(GatedTransport& gate, std::unique_ptr<OpenDevice> inner)
            : gate(gate), inner(std::move(inner)) {}
        bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
            if (byteOffset + destination.size() > gate.gateByte && !gate.isOpen) {
                gate.gateReached = true;
                const auto deadline = std::chrono::steady_clock::now() + 2s;
                while (!gate.control.isStopRequested() &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(5ms);
                }
                gate.isOpen = true;
            }
            return inner->readAt(byteOffset, destination);
        }
        std::optional<std::uint64_t> byteSize() override { return inner->byteSize(); }

    private:
        GatedTransport& gate;
        std::unique_ptr<OpenDevice> inner;
    };

    DeviceTransport& inner;
    std::uint64_t gateByte;
    const RunControl& control;
};

// The file systems' own reader: opened once the mail search has reached the gate, so that
// the mails before it are found whatever the threads' pace; `throws` makes the opening fail.
class LateTransport final : public DeviceTransport {
public:
    LateTransport(DeviceTransport& inner, const std::atomic<bool>& ready, bool throws)
        : inner(inner), ready(ready), throws(throws) {}
    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override {
        while (!ready) {
            std::this_thread::sleep_for(1ms);
        }
        if (throws) {
            throw std::runtime_error("the second handle of the disk went away");
        }
        return inner.open(devicePath);
    }

private:
    DeviceTransport& inner;
    const std::atomic<bool>& ready;
    bool throws;
};

std::vector<std::string> messagesNumbered(int first, int count) {
    std::vector<std::string> messages;
    for (int i = first; i < first + count; ++i) {
        messages.push_back(test::makeMessage(i, {test::FirstHeader::MimeDate, true,
                                                 static_cast<std::size_t>(300 + 41 * i), false}) +
                           "\r\n");
    }
    return messages;
}

TEST(RescueFailure, aFailingFileSystemRouteEndsTheSearchAndKeepsWhatWasFound) {
    if (const std::optional<std::string> tool = test::missingExtTool()) {
        GTEST_SKIP() << tool.value() << " is not installed";
    }
    // An ext volume at the start of the disk; a deleted mailbox after it, found only in the
    // sectors, and another one past the gate.
    constexpr std::uint64_t diskSectors = 32768;
    constexpr std::uint64_t gateSector = 20000;
    test::TempDir scratch;
    fs::create_directories(scratch / "tree");
    std::string log;
    ASSERT_TRUE(test::buildExtImage(scratch / "volume.img", scratch / "tree", 1, {}, log)) << log;
    test::MailImageBuilder image(diskSectors);
    image.disk().put(0, test::imageBytes(scratch / "volume.img"));
    const std::vector<std::string> before = messagesNumbered(0, 5);
    const std::vector<std::string> after = messagesNumbered(50, 5);
    image.putIndex(2200, test::recordsFor(before));
    image.putMessages(2300 * 512, before);
    image.putIndex(28000, test::recordsFor(after));
    image.putMessages(28100 * 512, after);
    const test::MemoryDisk disk = image.take();
    fs::create_directories(scratch / "elsewhere");

    struct Row {
        const char* name;
        bool plantLink; // where the file systems' route writes its files
        bool deviceThrows;
        std::string failure; // in the failure named: its path and reason
    };
    const std::vector<Row> rows = {
        {"its output is refused", true, false, "/files: "},
        {"it throws", false, true, "the second handle of the disk went away"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path out = scratch / row.name;
        fs::create_directories(out);
        if (row.plantLink) {
            fs::create_directory_symlink(scratch / "elsewhere", out / "files");
        }
        test::FakeDeviceTransport devices;
        devices.addDisk("\\\\.\\PhysicalDrive0", disk);
        test::FakeDeviceTransport secondDevices;
        secondDevices.addDisk("\\\\.\\PhysicalDrive0", disk);
        RunControl control;
        GatedTransport gated(devices, gateSector, control);
        LateTransport late(secondDevices, gated.gateReached, row.deviceThrows);
        test::FakeBiosLibrary bios;
        SectorReader reader{PlatformKind::NT, gated, bios};
        SectorReader fileSystemReader{PlatformKind::NT, late, bios};
        RescueRequest request;
        request.range = {0, diskSectors};
        request.outputFolder = out;
        request.addressBookReader = &fileSystemReader;
        QuietRescue observer;

        RescueResult result;
        ASSERT_NO_THROW(result = rescueDisk(request, reader, observer, &control));
        ASSERT_TRUE(result.outputFailure);
        const std::string failure =
            result.outputFailure->path.string() + ": " + result.outputFailure->reason;
        EXPECT_NE(failure.find(row.failure), std::string::npos) << failure;
        EXPECT_FALSE(result.stopped) << "the run failed; nobody stopped it";
        // The mails before the gate are kept whole, each once; none past it was searched for.
        EXPECT_EQ(test::filesIn(out / "mails", ".eml"),
                  std::multiset<std::string>(before.begin(), before.end()));
        EXPECT_EQ(result.total().whole, before.size());
        EXPECT_FALSE(earlierRescueIn(out)) << "the staging is left behind";
        EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
    }
}

} // namespace
} // namespace kelvane
