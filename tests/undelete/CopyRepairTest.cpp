// The repair of a recovered mailbox copy: every mail is saved and named, however many there
// are, and what it keeps per mail is a name, not a path.
#include "undelete/CopyRepair.h"

#include "support/MailboxBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(CopyRepairTest, aMailboxOfMoreMailsThanOneSaveSliceIsSavedWhole) {
    test::TempDir scratch;
    test::MailboxBuilder builder;
    constexpr int count = 2500; // more than two slices of saved rows
    for (int i = 0; i < count; ++i) {
        builder.message("MIME-Version: 1.0\r\nSubject: " + std::to_string(i) + "\r\n\r\n");
    }
    const test::MailboxFiles files = builder.write(scratch.path(), "Inbox");
    std::filesystem::create_directories(scratch / "out");
    std::optional<OutputFolder> folder = OutputFolder::open(scratch / "out");
    ASSERT_TRUE(folder);

    RepairedMailbox repaired;
    repaired.mailFolder = folder->path();
    ASSERT_TRUE(repairMailboxCopy(files.index, *folder, nullptr, repaired));
    ASSERT_EQ(repaired.mails.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(repaired.problem.isNone());
    for (const int i : {0, 1023, 1024, 2047, 2048, count - 1}) {
        EXPECT_EQ(repaired.mails[static_cast<std::size_t>(i)], "eml" + std::to_string(i) + ".eml");
        EXPECT_EQ(
            test::readWholeFile(scratch / "out" / repaired.mails[static_cast<std::size_t>(i)]),
            "MIME-Version: 1.0\r\nSubject: " + std::to_string(i) + "\r\n\r\n");
    }
}

} // namespace
} // namespace kelvane
