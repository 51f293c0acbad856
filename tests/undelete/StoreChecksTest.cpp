// A recovered index is checked against its message file the way the repair walks it: a copy
// that passes must repair into the mails the index names, and one that fails says why.
#include "undelete/StoreChecks.h"

#include "job/AddressBookLayout.h"
#include "support/AddressBookBytes.h"
#include "support/MailboxBuilder.h"
#include "support/StoreDatabaseBuilder.h"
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

// Every record that fails is named with the bytes its index gives it, so that the other mails
// of the file are judged on their own; past the most kept, the last stands for the rest.
TEST(StoreChecks, everyFailingRecordIsNamedWithItsBytes) {
    const std::string a = mail("A", 0), b = mail("B", 0), c = mail("C", 0);
    test::TempDir folder;
    const test::MailboxFiles files = test::MailboxBuilder()
                                         .message(a)
                                         .message("no header here\r\n" + b)
                                         .message(c)
                                         .entryOnly(4096)
                                         .write(folder.path());
    std::optional<SourceFile> index = SourceFile::open(files.index);
    std::optional<SourceFile> messages = SourceFile::open(files.messages);
    ASSERT_TRUE(index && messages);
    const std::uint64_t second = a.size();
    const std::uint64_t fourth = second + 16 + b.size() + c.size();
    const std::vector<RecordFault> faults = messageFileFaults(*index, *messages);
    ASSERT_EQ(faults.size(), 2U);
    EXPECT_EQ(fileProblemText(faults[0].problem),
              "record 2: no header line at byte " + std::to_string(second));
    EXPECT_EQ(faults[0].bytes.first, second);
    EXPECT_EQ(faults[0].bytes.end, second + 16 + b.size());
    EXPECT_EQ(faults[1].problem.record, 4U);
    EXPECT_EQ(faults[1].bytes.first, fourth);
    EXPECT_EQ(faults[1].bytes.end, fourth + 4096);

    const std::vector<RecordFault> first = messageFileFaults(*index, *messages, 1);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].bytes.first, second);
    EXPECT_EQ(first[0].bytes.end, UINT64_MAX);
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

namespace kelvane {
namespace {

// A store's database copy passes only when SQLite's header is there and the copy is as long
// as the pages the header counts: a deleted database whose later clusters went to another
// file, or were guessed, is cut or foreign.
TEST(StoreChecks, aStoreDatabasePassesOnlyWhenItsHeaderAndLengthAgree) {
    test::TempDir scratch;
    test::writeDatabase(scratch / "whole.db", std::string(test::storeSchemaSql));
    const std::string whole = test::readWholeFile(scratch / "whole.db");
    ASSERT_EQ(whole.size() % 4096, 0u);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {whole, ""},
        {whole.substr(0, 4096),
         "it holds 4096 bytes where its header gives " + std::to_string(whole.size())},
        {std::string(whole.size(), 'L'), "it does not begin with a database header"},
        {whole.substr(0, 50), "it ends inside its header"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        test::writeWholeFile(scratch / "copy.db", bytes);
        std::optional<SourceFile> copy = SourceFile::open(scratch / "copy.db");
        ASSERT_TRUE(copy);
        const std::optional<FileProblem> problem = storeDatabaseProblem(*copy);
        EXPECT_EQ(problem ? fileProblemText(*problem) : "", expected);
    }
}

// Each mail the database places in a message file must lie in it and begin with a header line.
TEST(StoreChecks, aStoreMessageFilePassesWhenEveryPlacedMailBeginsInIt) {
    const std::string a = mail("A", 0), b = mail("B", 0);
    test::TempDir scratch;
    test::writeWholeFile(scratch / "Inbox.imm", a + b);
    std::optional<SourceFile> messages = SourceFile::open(scratch / "Inbox.imm");
    ASSERT_TRUE(messages);
    const auto problemText = [&](std::vector<MessageExtent> mails) {
        const std::optional<FileProblem> problem = storeMessageFileProblem(*messages, mails);
        return problem ? fileProblemText(*problem) : "";
    };
    EXPECT_EQ(problemText({{0, a.size()}, {a.size(), b.size()}}), "");
    EXPECT_EQ(problemText({{0, a.size()}, {a.size() + b.size() - 2, 2}}),
              "record 2: no header line at byte " + std::to_string(a.size() + b.size() - 2));
    EXPECT_EQ(problemText({{a.size(), b.size() + 1}}),
              "record 1 ends at byte " + std::to_string(a.size() + b.size() + 1) +
                  ", past the message file's " + std::to_string(a.size() + b.size()) + " bytes");
}

} // namespace
} // namespace kelvane
