// A recovered index is checked against its message file the way the repair walks it: a copy
// that passes must repair into the mails the index names, and one that fails says why.
#include "undelete/StoreChecks.h"

#include "job/AddressBookLayout.h"
#include "support/AddressBookBytes.h"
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

namespace kelvane {
namespace {

// An address book passes only when every record reads as a contact: the clusters that follow a
// deleted book's first one may hold another file's bytes.
TEST(StoreChecks, anAddressBookPassesOnlyWhenEveryRecordReadsAsAContact) {
    const std::string carol = test::addressRecordBytes({{1, "Carol"}, {5, "c@x.net"}});
    const std::string empty(addressRecordSize, '\0');
    std::string binary = carol;
    binary[2] = '\x01';
    const std::string text = std::string(addressRecordSize, 'M');
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
        {"contacts and an empty record", {carol, empty, carol}, ""},
        {"a control byte in a value",
         {carol, binary},
         "contact record 2 does not read as a contact (byte 2 of it)"},
        {"another file's text",
         {carol, text},
         "contact record 2 does not read as a contact (byte 0 of it)"},
    };
    for (const auto& [name, records, expected] : cases) {
        SCOPED_TRACE(name);
        test::TempDir scratch;
        test::writeWholeFile(scratch / "book.imb", test::addressBookFile(records));
        std::optional<SourceFile> book = SourceFile::open(scratch / "book.imb");
        ASSERT_TRUE(book);
        const std::optional<FileProblem> problem = addressBookProblem(*book);
        EXPECT_EQ(problem ? fileProblemText(*problem) : "", expected);
    }
}

} // namespace
} // namespace kelvane
