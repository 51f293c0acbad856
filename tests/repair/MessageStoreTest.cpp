/*
 * Checks how a mailbox is cut into messages, either by walking its index or by scanning the
 * message file for MIME-Version lines. The usual path builds both files with MailboxBuilder,
 * writes them to a temporary folder, reads them through a MailboxRun and compares the outcome, the
 * flags and the (start, size) pairs with values worked out from the lengths of the input strings.
 * The files have to be written before the read, and rows are looked at only after it. Two tests
 * leave this path: one stops the run from inside its view, the other scans a disk with a failing
 * sector.
 */
#include "RepairTestSupport.h"
#include "job/MailIndexLayout.h"
#include "support/FakeDevices.h"
#include "support/FuzzSeeds.h"
#include "support/MailboxBuilder.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MailboxBuilder;
using test::MailText;
using Extents = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A mail long enough that the message file passes the 300-byte plausibility margin.
std::string mail(std::string from, std::size_t bodyLines = 10) {
    MailText text;
    text.from = std::move(from);
    // Drops whatever body MailText starts with, so bodyLines alone sets the length; zero lines
    // give an empty body.
    text.body.clear();
    for (std::size_t line = 0; line < bodyLines; ++line) {
        text.body += "Line " + std::to_string(line) + " of the body.\r\n";
    }
    return test::mailText(text);
}

// The mailbox input of the fuzz target: index length (4 bytes, little-endian), index, messages.
void leaveFuzzSeed(std::string_view name, const MailboxBuilder& mailbox) {
    const std::string index = mailbox.indexBytes();
    std::string seed(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        // Byte i takes the bits from 8 * i up: an index of 300 bytes (0x12C) is written as 2C 01
        // 00 00.
        seed[i] = static_cast<char>((index.size() >> (8 * i)) & 0xFF);
    }
    // Only the index has a length in front. The messages run to the end of the seed, so they must
    // come last.
    test::writeFuzzSeed("message_store", name, seed + index + mailbox.messageFileBytes());
}

// Each test gets a new folder and a new run. Members are built in the order they are declared, so
// temp has to stay first: the other two take their paths from it, and it is destroyed after them.
class MessageStoreTest : public testing::Test {
protected:
    test::TempDir temp;
    std::filesystem::path mailFolder = temp / "mail";
    test::MailboxRun run{temp / "out"};
};

TEST_F(MessageStoreTest, indexWalkLaysTheMessagesEndToEnd) {
    // Three different body lengths, so a size paired with the wrong message shows up in the
    // extents.
    const std::string first = mail("Alice"), second = mail("Bob", 3), third = mail("Carol", 40);
    MailboxBuilder mailbox;
    mailbox.message(first).message(second).message(third);
    leaveFuzzSeed("three-messages", mailbox);
    const auto files = mailbox.write(mailFolder);

    const MessageStoreResult result = run.read(files.index);
    EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
    EXPECT_TRUE(result.usedIndex);
    EXPECT_FALSE(result.scanned);
    // Each start is the sum of the sizes before it: sizes 400, 200 and 900 would give {0, 400},
    // {400, 200} and {600, 900}.
    EXPECT_EQ(run.extents(), (Extents{{0, first.size()},
                                      {first.size(), second.size()},
                                      {first.size() + second.size(), third.size()}}));
    ASSERT_EQ(run.results.rowCount(), 3U);
    EXPECT_EQ(run.cell(1, fromColumn), "Bob");
    EXPECT_EQ(run.cell(1, startColumn), std::to_string(first.size()));
    // The text expected here is the second message's size, not the offset at which it ends.
    EXPECT_EQ(run.cell(1, endColumn), std::to_string(second.size()));
    EXPECT_EQ(run.listing.messageFilePath, files.messages);
    const std::vector<int> progress = run.view.progressHistory();
    // Equal neighbours pass: progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(MessageStoreTest, indexCasesListTheExpectedExtents) {
    const std::string a = mail("A"), b = mail("B"), c = mail("C");
    const std::uint64_t ab = a.size() + b.size();
    struct Case {
        std::string name;
        MailboxBuilder mailbox;
        Extents expected;
        bool scanned;
    };
    std::vector<Case> cases;
    // Both mails are in the message file, but no index entry names them. The index still counts as
    // used, and the empty list does not set off a scan.
    cases.push_back({"signature without markers", MailboxBuilder().looseBytes(a + b), {}, false});
    // Entries past the end give no row but still move the running offset on, so the entry
    // after them would start past the end too.
    cases.push_back({"entries at and past the end of the message file",
                     MailboxBuilder().message(a).message(b).entryOnly(5).entryOnly(7),
                     {{0, a.size()}, {a.size(), b.size()}},
                     false});
    // An implausible size hands over to the scan from where the walk got to: what the walk
    // listed is not listed again. The scan cuts at "MIME-Version", so the header lines in
    // front of a message's cut stay with the message before it; the first one starts where
    // the index says.
    const std::uint64_t cutB = a.size() + b.find("MIME-Version: 1."); // b's cut in a+b+c
    const std::uint64_t cutC = ab + c.find("MIME-Version: 1.");
    const std::uint64_t abc = ab + c.size();
    // The good entries after the zero are not used, or b's row would end at b's own size. Nor does
    // b's own MIME-Version line open a row, as b already begins where the walk stopped.
    cases.push_back({"zero size in the middle",
                     MailboxBuilder().message(a).entryOnly(0).message(b).message(c),
                     {{0, a.size()}, {a.size(), cutC - a.size()}, {cutC, abc - cutC}},
                     true});
    // 1u << 30 is 1,073,741,824, far more than the three mails hold. The walk stops at the same
    // offset as in the case above, so the extents are the same.
    cases.push_back({"size larger than the message file",
                     MailboxBuilder().message(a).entryOnly(1u << 30).looseBytes(b + c),
                     {{0, a.size()}, {a.size(), cutC - a.size()}, {cutC, abc - cutC}},
                     true});
    // Nothing is listed before the scan takes over, so it begins at 0 and a keeps the header lines
    // in front of its cut.
    cases.push_back({"implausible first entry",
                     MailboxBuilder().entryOnly(0).looseBytes(a + b),
                     {{0, cutB}, {cutB, ab - cutB}},
                     true});
    // 196608 is 00 00 03 00, the marker's own bytes: the size field is no record of its own.
    std::string markerSized = mail("M");
    // A walk that looked for the next marker inside the size field would lose its place in the
    // index, and the rows for b and c would come out wrong or not at all.
    markerSized.resize(196608, 'x');
    cases.push_back({"a size whose bytes are the marker",
                     MailboxBuilder().message(markerSized).message(b).message(c),
                     {{0, markerSized.size()},
                      {markerSized.size(), b.size()},
                      {markerSized.size() + b.size(), c.size()}},
                     false});
    // These are 30 bytes in all, below the 300-byte margin, so even the true size is implausible
    // and the scan takes over. The row still starts at 0, not at the cut 6 bytes in.
    const std::string tiny = "Head\r\nMIME-Version: 1.0\r\n\r\nx\r\n";
    cases.push_back(
        {"tiny message file", MailboxBuilder().message(tiny), {{0, tiny.size()}}, true});
    // The index ends one byte into a size field. The incomplete entry gives no row and is no
    // reason to scan.
    cases.push_back(
        {"marker at the very end without its size",
         MailboxBuilder().message(a).message(b).indexTail(std::string(mail::recordMarker) + '\x10'),
         {{0, a.size()}, {a.size(), b.size()}},
         false});
    for (Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A folder for each case, so no case can find the files of the one before.
        test::TempDir folder;
        const auto files = testCase.mailbox.write(folder.path());
        leaveFuzzSeed(testCase.name, testCase.mailbox);
        test::MailboxRun caseRun(folder / "out");
        const MessageStoreResult result = caseRun.read(files.index);
        EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
        EXPECT_TRUE(result.usedIndex);
        EXPECT_EQ(result.scanned, testCase.scanned);
        EXPECT_EQ(caseRun.extents(), testCase.expected);
        // This run counts from 0 on its own counter, so the next number equals the row count only
        // if entries without a row used up none.
        EXPECT_EQ(caseRun.numbers.peek(), testCase.expected.size()) << "numbers only for rows";
    }
}

TEST_F(MessageStoreTest, scanCutsAtEveryMimeVersionLine) {
    // These 16 bytes stop before the minor version digit, which is why tail begins with "0" to
    // finish the line.
    const std::string cut = "MIME-Version: 1.";
    struct Case {
        std::string name;
        std::string messageFile;
        Extents expected;
        std::size_t notMails = 0; // pieces cut that hold no header line: never listed
    };
    const std::string tail = "0\r\nSubject: x\r\n\r\nbody\r\n";
    // 80,000 bytes without a line end: each 16-byte piece is cut off by the next before any header
    // line is complete.
    std::string repeated;
    for (int i = 0; i < 5000; ++i) {
        repeated += cut;
    }
    // Cut and tail are 16 + 23 = 39 bytes. In the bare cut case the first mail is {0, 39}, the
    // lone cut fills bytes 39 to 54 and is only counted, and the next mail starts at 2 * 16 + 23 =
    // 55. In the chunk case the cut starts at 262,139, so its first 5 bytes end one chunk and the
    // other 11 open the next.
    const std::vector<Case> cases = {
        {"no cut", "From: a\r\n\r\nplain text\r\n", {}},
        {"empty file", "", {}},
        {"single cut runs to the end", cut + tail, {{0, cut.size() + tail.size()}}},
        {"bytes before the first cut belong to no message",
         "junk junk\r\n" + cut + tail,
         {{11, cut.size() + tail.size()}}},
        {"two cuts",
         cut + tail + cut + tail,
         {{0, cut.size() + tail.size()}, {cut.size() + tail.size(), cut.size() + tail.size()}}},
        // The cut alone has no complete header line: not a mail.
        {"cut in the last bytes", std::string(3000, 'x') + cut, {}, 1},
        {"a cut repeated is no mail per 16 bytes", repeated, {}, 5000},
        {"a bare cut between mails",
         cut + tail + cut + cut + tail,
         {{0, cut.size() + tail.size()}, {2 * cut.size() + tail.size(), cut.size() + tail.size()}},
         1},
        {"a cut whose line never ends", cut + std::string(2000, 'y'), {}, 1},
        {"cut across a search chunk",
         std::string(256 * 1024 - 5, 'x') + cut + tail,
         {{256 * 1024 - 5, cut.size() + tail.size()}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both ways must end in the same scan: naming the message file itself, or naming an index
        // that lacks its signature.
        for (const std::string_view way : {"imm chosen", "index without signature"}) {
            SCOPED_TRACE(way);
            test::TempDir folder;
            MailboxBuilder mailbox;
            mailbox.withoutSignature().looseBytes(testCase.messageFile);
            const auto files = mailbox.write(folder.path());
            test::MailboxRun caseRun(folder / "out");
            const MessageStoreResult result =
                caseRun.read(way == "imm chosen" ? files.messages : files.index);
            EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
            EXPECT_TRUE(result.scanned);
            EXPECT_FALSE(result.usedIndex);
            EXPECT_EQ(caseRun.extents(), testCase.expected);
            EXPECT_EQ(result.notMails, testCase.notMails);
            EXPECT_TRUE(caseRun.view.progressHistory().empty()) << "the scan shows no progress";
        }
    }
}

TEST_F(MessageStoreTest, messageFileIsFoundBesideTheIndexByItsFileName) {
    const std::string message = mail("Dot Folder");
    MailboxBuilder mailbox;
    mailbox.message(message);
    // The folder names have dots too, so the extension must be taken from the file name alone.
    const auto files = mailbox.write(temp / "Mail.Store" / "v1.2", "Inbox");
    EXPECT_EQ(messageFilePathFor(files.index), files.messages);
    EXPECT_EQ(run.read(files.index).outcome, MessageStoreOutcome::Completed);
    EXPECT_EQ(run.mails().size(), 1U);

    // Files copied from Windows keep their upper-case names.
    const auto upper = mailbox.write(temp / "upper", "INBOX");
    std::filesystem::rename(upper.messages, temp / "upper" / "INBOX.IMM");
    std::filesystem::rename(upper.index, temp / "upper" / "INBOX.IMH");
    // The case of the index's extension carries over: .IMH gives .IMM.
    EXPECT_EQ(messageFilePathFor(temp / "upper" / "INBOX.IMH"), temp / "upper" / "INBOX.IMM");
    // Neither the folder nor the file exists. The path is worked out from the name alone, and a
    // name without an extension gets .imm added.
    EXPECT_EQ(messageFilePathFor(temp / "noext" / "Inbox"), temp / "noext" / "Inbox.imm");
}

TEST_F(MessageStoreTest, missingFilesAreToldApart) {
    MailboxBuilder mailbox;
    mailbox.message(mail("A"));
    const auto files = mailbox.write(mailFolder);
    std::filesystem::remove(files.messages);
    EXPECT_EQ(run.read(files.index).outcome, MessageStoreOutcome::NoMessageFile);
    // Here both files are absent, and the outcome reports the source rather than the message file.
    EXPECT_EQ(run.read(mailFolder / "absent.imh").outcome, MessageStoreOutcome::SourceUnreadable);
    EXPECT_EQ(run.results.rowCount(), 0U);
}

// Asks the run to stop as soon as the first rows are listed.
class StopAtFirstRows final : public ForwardingRepairView {
public:
    StopAtFirstRows(RepairView& inner, RunControl& control)
        : ForwardingRepairView(inner), control(control) {}
    void rowsInserted(std::size_t firstRow, std::size_t count) override {
        // The row is passed on before the stop is asked for, so the list has already heard of it
        // when the run ends.
        ForwardingRepairView::rowsInserted(firstRow, count);
        control.requestStop();
    }

private:
    RunControl& control;
};

TEST_F(MessageStoreTest, aStopEndsTheWalkAndKeepsTheRowsListed) {
    MailboxBuilder mailbox;
    mailbox.message(mail("A")).message(mail("B"));
    const auto files = mailbox.write(mailFolder);
    RunControl control;
    StopAtFirstRows view(run.view, control);
    // A listing of its own, so that the stopping view sits in between. It fills run.results, which
    // is where the rows are checked, and control must be set before the read starts.
    MailListing listing(run.results, view, run.numbers, temp / "out");
    listing.control = &control;
    const MessageStoreResult result = readMessageStore(files.index, listing);
    EXPECT_EQ(result.outcome, MessageStoreOutcome::Stopped);
    EXPECT_EQ(run.results.rowCount(), 1U);
}

TEST_F(MessageStoreTest, aReadErrorEndsTheScanAndKeepsWhatWasListed) {
    const std::string message = mail("A", 10000); // a search chunk holds about one
    std::string bytes = message + message + message;
    test::MemoryDisk disk(
        std::vector<std::byte>(reinterpret_cast<const std::byte*>(bytes.data()),
                               reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()));
    // If a message had 240,000 bytes, the third would start at 480,000. 480,000 / 512 is 937, plus
    // 1 is 938, and that sector starts at byte 480,256, just inside the third message. The first
    // two lie wholly in front of it.
    disk.failSector(message.size() * 2 / 512 + 1);
    test::FakeDeviceTransport transport;
    transport.addDisk("messages", std::move(disk));
    SourceFile messageFile(transport.open("messages"));
    // The scan is called directly because this source is a device, not a path that read() could
    // open.
    const MessageStoreResult result = scanMessageFile(run.listing, messageFile);
    EXPECT_EQ(result.outcome, MessageStoreOutcome::ReadFailed);
    ASSERT_TRUE(result.failure);
    EXPECT_FALSE(run.mails().empty());
    // Only bounds are checked: something was listed before the error, but not all three messages.
    EXPECT_LT(run.mails().size(), 3U);
}

} // namespace
} // namespace kelvane
