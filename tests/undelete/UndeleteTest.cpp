// The undelete engine over a FAT32 image held in memory, so that sectors can fail and the run
// can be stopped: what it reads is accounted for, and what it writes is complete.
#include "undelete/Undelete.h"

#include "support/FakeDevices.h"
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <functional>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

class QuietObserver final : public UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

class UndeleteTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
        test::MailboxBuilder builder;
        for (int i = 0; i < 8; ++i) {
            test::MailText text;
            text.subject = "Mail number " + std::to_string(i);
            text.body = std::string(700, static_cast<char>('k' + i)) + "\r\n";
            mails.push_back(test::mailText(text));
            builder.message(mails.back());
        }
        const test::MailboxFiles files = builder.write(scratch.path(), "Inbox");
        test::FragmentedImageRequest request;
        request.files = {{"Store/Inbox.imh", test::readWholeFile(files.index)},
                         {"Store/Inbox.imm", test::readWholeFile(files.messages)}};
        request.deleted = {"Store/Inbox.imh", "Store/Inbox.imm"};
        std::string log;
        ASSERT_TRUE(test::buildFragmentedFat(scratch / "fat.img", request, log)) << log;
        const std::string image = test::readWholeFile(scratch / "fat.img");
        bytes.assign(reinterpret_cast<const std::byte*>(image.data()),
                     reinterpret_cast<const std::byte*>(image.data()) + image.size());
        mailSector = image.find("Mail number 5") / 512;
        std::filesystem::create_directories(out);
    }

    using DiskSetup = std::function<void(test::MemoryDisk&)>;
    UndeleteResult undelete(const DiskSetup& setup = {}, RunControl* control = nullptr) {
        test::FakeDeviceTransport devices;
        test::MemoryDisk& disk = devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
        if (setup) {
            setup(disk);
        }
        MissingBiosSectorLibrary bios;
        SectorReader reader(PlatformKind::NT, devices, bios);
        QuietObserver observer;
        return undeleteStoreFiles({"\\\\.\\PhysicalDrive0", {0, bytes.size() / 512}, out}, reader,
                                  observer, control);
    }

    const FoundFile& fileNamed(const UndeleteResult& result, std::string_view path) {
        for (const FoundFile& file : result.files) {
            if (file.path == path) {
                return file;
            }
        }
        throw std::runtime_error("not found: " + std::string(path));
    }

    test::TempDir scratch;
    std::filesystem::path out = scratch / "out";
    std::vector<std::string> mails;
    std::vector<std::byte> bytes;
    std::uint64_t mailSector = 0;
};

TEST_F(UndeleteTest, anUnreadableSectorIsNamedAndTheRestStillComesBack) {
    const UndeleteResult result =
        undelete([this](test::MemoryDisk& disk) { disk.failSector(mailSector); });
    const FoundFile& messages = fileNamed(result, "Store/Inbox.imm");
    EXPECT_EQ(messages.state, FileState::Damaged);
    EXPECT_EQ(messages.problem.kind, FileProblemKind::UnreadableSectors);
    EXPECT_EQ(messages.problem.count, 1u);
    EXPECT_EQ(messages.unreadableSectors, std::vector<std::uint64_t>{mailSector});
    EXPECT_EQ(result.unreadableSectors, 1u);
    // The copy holds zeros where the sector was; every other mail is written whole.
    const std::string copy = test::readWholeFile(messages.outputPath);
    EXPECT_EQ(copy.size(), messages.size);
    EXPECT_EQ(copy.find("Mail number 5"), std::string::npos);
    // The zeros may cut across two mails; every mail they do not touch comes back whole.
    std::size_t untouched = 0;
    std::size_t start = 0;
    for (const std::string& mail : mails) {
        untouched += copy.compare(start, mail.size(), mail) == 0 ? 1 : 0;
        start += mail.size();
    }
    EXPECT_GE(untouched, mails.size() - 2);
    ASSERT_EQ(result.mailboxes.size(), 1u);
    std::size_t whole = 0;
    const RepairedMailbox& mailbox = result.mailboxes.front();
    for (const std::string& name : mailbox.mails) {
        const std::string text = test::readWholeFile(mailbox.mailFolder / name);
        whole += std::find(mails.begin(), mails.end(), text) != mails.end() ? 1 : 0;
    }
    EXPECT_EQ(whole, untouched);
}

TEST_F(UndeleteTest, aStopBeforeTheCopiesLeavesNoHalfWrittenFile) {
    RunControl control;
    control.requestStop();
    const UndeleteResult result = undelete({}, &control);
    EXPECT_TRUE(result.stopped);
    for (const FoundFile& file : result.files) {
        EXPECT_TRUE(file.outputPath.empty()) << file.path;
    }
    EXPECT_TRUE(result.mailboxes.empty());
}

} // namespace
} // namespace kelvane
