// The rescue over an ext4 volume holding an IncrediMail 2 store whose folders nest 41 deep
// under names of 120 bytes: the mails of its deepest folder are written past the system's path
// limit, and must still be read back, folded and counted like any other.
#include "export/MailProgramFiles.h"
#include "rescue/Rescue.h"
#include "support/ExtImage.h"
#include "support/FakeDevices.h"
#include "support/MailboxBuilder.h"
#include "support/QuietRescue.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/TempDir.h"

#include <climits>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

using test::QuietRescue;

// Builds a mail store database and its message files, packs them into an ext4 image, and runs the
// whole rescue over that image from memory. The container rows give the nested folder path, the
// header rows tell where each mail lies in its message file, and the result is judged by the
// length of the paths written. A last step exports the same output folder for mail programs, so it
// depends on the rescue having filled that folder.
constexpr int deepLevels = 41;

std::string mailAbout(const std::string& subject) {
    test::MailText text;
    text.subject = subject;
    return test::mailText(text);
}

TEST(DeepStore, mailsWrittenPastThePathLimitAreKeptAndCounted) {
    if (const std::optional<std::string> tool = test::missingExtTool()) {
        GTEST_SKIP() << tool.value() << " is not installed";
    }
    test::TempDir scratch;
    const std::vector<std::string> mails = {mailAbout("Shallow"), mailAbout("Deep one"),
                                            mailAbout("Deep two")};
    // Container 2 is the shallow Inbox; 3 to 43 nest one in another, the last holding Deep.imm.
    std::string sql = std::string(test::storeSchemaSql) +
                      "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
                      "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 1);";
    // The labels alone pass the limit: nine of 119 bytes and 32 of 120, with a separator each,
    // make 4952 bytes, against a PATH_MAX of 4096 on Linux. Fewer levels or shorter names could
    // leave the test passing through ordinary paths.
    for (int level = 1; level <= deepLevels; ++level) {
        // Ids 1 and 2 are taken, so level 1 becomes container 3 under the root, level 2 becomes 4
        // under 3, and level 41 becomes 43 under 42.
        const int id = level + 2;
        const std::string label = "Folder " + std::to_string(level) + " " + std::string(110, 'x');
        const bool deepest = level == deepLevels;
        sql += "INSERT INTO Containers VALUES(" + std::to_string(id) + ", " +
               std::to_string(level == 1 ? 1 : id - 1) + ", 1, '" + label + "', '" +
               (deepest ? "Deep" : "") + "', " + (deepest ? "2" : "0") + ");";
    }
    const auto header = [&](int id, int container, std::size_t at, const std::string& mail) {
        return "INSERT INTO Headers VALUES(" + std::to_string(id) + ", " +
               std::to_string(container) + ", 's', 0, " + std::to_string(at) + ", " +
               std::to_string(mail.size()) + ", 0, 'a');";
    };
    // Deep.imm is the two deep mails end to end, so the second one's offset is the first one's
    // size; the order must match the file written below.
    sql += header(10, 2, 0, mails[0]) + header(11, deepLevels + 2, 0, mails[1]) +
           header(12, deepLevels + 2, mails[1].size(), mails[2]);
    const fs::path store = scratch / "tree" / "Store";
    fs::create_directories(store);
    test::writeDatabase(store / "Containers.db", sql);
    test::writeWholeFile(store / "Inbox.imm", mails[0]);
    test::writeWholeFile(store / "Deep.imm", mails[1] + mails[2]);
    std::string log;
    ASSERT_TRUE(test::buildExtImage(scratch / "disk.img", scratch / "tree", 8, {}, log)) << log;

    test::FakeDeviceTransport devices;
    const std::vector<std::byte> bytes = test::imageBytes(scratch / "disk.img");
    devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
    test::FakeBiosLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    RescueRequest request;
    request.range = {0, bytes.size() / 512};
    request.outputFolder = out;
    QuietRescue observer;
    const RescueResult result = rescueDisk(request, reader, observer);

    // The message reads the failure only when the check fails, which is when there is one to read.
    EXPECT_FALSE(result.outputFailure)
        << result.outputFailure->path << ": " << result.outputFailure->reason;
    EXPECT_EQ(result.total().whole, mails.size());
    std::size_t pastTheLimit = 0;
    for (const FoldedMail& mail : result.mails) {
        // PATH_MAX counts the terminating null, so a path of exactly that many characters is
        // already too long.
        pastTheLimit += mail.best().file.size() >= PATH_MAX ? 1 : 0;
    }
    EXPECT_EQ(pastTheLimit, 2u);

    // The files for mail programs either hold every mail or say which they could not reach.
    const MailProgramFiles forMailPrograms = writeMailProgramFiles(out, ResultsLayout::Rescue);
    // A shortfall is accepted here, but not a silent one.
    if (forMailPrograms.mails < mails.size()) {
        EXPECT_TRUE(forMailPrograms.failed);
        ASSERT_FALSE(forMailPrograms.problems.empty());
        EXPECT_NE(forMailPrograms.problems.front().find("was not exported"), std::string::npos)
            << forMailPrograms.problems.front();
    }
}

} // namespace
} // namespace kelvane
