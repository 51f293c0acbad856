// A recovered index is checked against its message file the way the repair walks it: a copy
// that passes must repair into the mails the index names, and one that fails says why.
#include "undelete/StoreChecks.h"

#include "support/MailboxBuilder.h"
#include "support/TempDir.h"
#include "undelete/UndeleteTexts.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

std::string mail(std::string from, std::size_t length) {
    test::MailText text;
    text.from = std::move(from);
    std::string bytes = test::mailText(text);
    bytes.resize(std::max(bytes.size(), length), 'x');
    return bytes;
}

TEST(StoreChecks, anIndexPassesWhenEveryRecordLiesInItsMessageFile) {
    const std::string a = mail("A", 0), b = mail("B", 0);
    struct Case {
        std::string name;
        test::MailboxBuilder mailbox;
        std::optional<std::string> problem; // in the words the front ends show
    };
    std::vector<Case> cases;
    cases.push_back({"two mails", test::MailboxBuilder().message(a).message(b), std::nullopt});
    // 196608 is 00 00 03 00: the size field must not be read as the next record's marker.
    cases.push_back({"a size whose bytes are the marker",
                     test::MailboxBuilder().message(mail("M", 196608)).message(b), std::nullopt});
    cases.push_back({"a record past the end", test::MailboxBuilder().message(a).entryOnly(4096),
                     "record 2 ends at byte " + std::to_string(a.size() + 4096) +
                         ", past the message file's " + std::to_string(a.size()) + " bytes"});
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir folder;
        const test::MailboxFiles files = testCase.mailbox.write(folder.path());
        std::optional<SourceFile> index = SourceFile::open(files.index);
        std::optional<SourceFile> messages = SourceFile::open(files.messages);
        ASSERT_TRUE(index && messages);
        const std::optional<FileProblem> problem = messageFileProblem(*index, *messages);
        EXPECT_EQ(problem ? std::optional(fileProblemText(*problem)) : std::nullopt,
                  testCase.problem);
    }
}

} // namespace
} // namespace kelvane
