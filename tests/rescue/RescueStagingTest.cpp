// The rescue's carved mails come out the same whether memory holds them until they are folded
// or they are staged on disk, and nothing of the staging is left behind.
#include "rescue/Rescue.h"
#include "support/FakeDevices.h"
#include "support/MailImageBuilder.h"
#include "support/QuietRescue.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <map>

namespace kelvane {
namespace {

using test::QuietRescue;

// Every file under `folder`, by its path within it.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(folder).string()] =
                test::readWholeFile(entry.path());
        }
    }
    return files;
}

TEST(RescueStaging, carvedMailsComeOutTheSameFromMemoryAndFromTheStagingFolder) {
    // Twenty mails of a deleted mailbox, found only in the sectors: no file system.
    std::vector<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        messages.push_back(test::makeMessage(i, {test::FirstHeader::MimeDate, true,
                                                 static_cast<std::size_t>(200 + 97 * i), false}) +
                           "\r\n"); // a mail is lines
    }
    test::MailImageBuilder image(4000);
    image.putIndex(100, test::recordsFor(messages));
    image.putMessages(600 * 512, messages);
    test::FakeDeviceTransport devices;
    devices.addDisk("\\\\.\\PhysicalDrive0", image.take());
    test::FakeBiosLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};

    std::vector<std::map<std::string, std::string>> outputs;
    for (const std::size_t memory : {std::size_t{16} << 20, std::size_t{3000}, std::size_t{0}}) {
        SCOPED_TRACE(memory);
        test::TempDir out;
        RescueRequest request;
        request.range = {0, 4000};
        request.outputFolder = out.path();
        request.carvedMailMemory = memory;
        QuietRescue observer;
        const RescueResult result = rescueDisk(request, reader, observer);
        EXPECT_EQ(result.total().whole, 20U);
        EXPECT_FALSE(result.outputFailure.has_value());
        outputs.push_back(filesUnder(out.path()));
        for (const auto& [path, bytes] : outputs.back()) {
            EXPECT_EQ(path.find(".rescue-"), std::string::npos) << path;
        }
    }
    EXPECT_EQ(outputs[0].size(), 20U);
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
}

} // namespace
} // namespace kelvane
