// Each distinct mail once, its best place first, and the few header fields a manifest shows.
#include "rescue/MailFolding.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Feeds copies of mails to the folding, each with a find telling its source, whether it is whole
// and a file name that serves as its label, then takes the folded mails and checks which finds
// were joined and in what order. The labels let a check tell one copy from another when their
// bytes are equal. A separate table runs the header reader alone over small mail texts.
MailFind foundAt(MailSource source, bool whole, std::string file) {
    MailFind find;
    find.source = source;
    find.whole = whole;
    find.file = std::move(file);
    return find;
}

// The copies of the two mails are added interleaved and not in their final order, so the expected
// order has to come from the folding's ranking. The mails themselves are expected in the order in
// which they were first seen: a, then b.
TEST(MailFoldingTest, keepsEachMailOnceWithAProvenPlaceFirstThenTheBetterSource) {
    MailFolding folding;
    const std::string a = "From: a@x\r\n\r\nbody a\r\n";
    const std::string b = "From: b@x\r\n\r\nbody b\r\n";
    folding.add(a, foundAt(MailSource::Sectors, true, "carved-a"));
    folding.add(b, foundAt(MailSource::DeletedStore, false, "deleted-b"));
    folding.add(a, foundAt(MailSource::DeletedStore, true, "deleted-a"));
    folding.add(b, foundAt(MailSource::Sectors, true, "carved-b"));
    // The live store's copy has the same bytes as the others but is marked damaged, so it folds
    // into the same mail and still comes last.
    folding.add(a, foundAt(MailSource::LiveStore, false, "live-a"));
    const std::vector<FoldedMail> mails = folding.take();
    ASSERT_EQ(mails.size(), 2u);
    // A whole copy is kept before a damaged one, whatever its source; among whole ones the
    // deleted store's comes before the sectors'.
    std::vector<std::string> orderA;
    for (const MailFind& find : mails[0].finds) {
        orderA.push_back(find.file);
    }
    EXPECT_EQ(orderA, (std::vector<std::string>{"deleted-a", "carved-a", "live-a"}));
    EXPECT_TRUE(mails[0].whole());
    EXPECT_EQ(mails[1].best().file, "carved-b");
    EXPECT_TRUE(mails[1].whole());
    EXPECT_EQ(mails[0].headers.from, "a@x");
    EXPECT_EQ(mails[0].bytes, a.size());
}

// A damaged copy whose header block is a whole mail's, and which is no longer than it, is a
// cut of that mail: its place becomes one of the mail's. Nothing else is folded that way.
TEST(MailFoldingTest, aDamagedCutOfAWholeMailFoldsUnderItAndNothingElseDoes) {
    // The header block is 25 bytes and the body 20, so the whole mail has 45. The prefix row keeps
    // 40 of them, the garbled row has exactly 45, the longer row has 57, and the cut at 12 bytes
    // ends just after the first header line.
    const std::string header = "From: a@x\r\nSubject: S\r\n\r\n";
    const std::string whole = header + "line one\r\nline two\r\n";
    struct Row {
        const char* name;
        std::string copy;
        bool copyWhole;
        bool folds;
    };
    const std::vector<Row> rows = {
        {"a prefix of it", whole.substr(0, whole.size() - 5), false, true},
        {"its length, garbled", header + std::string(20, '\0'), false, true},
        {"its header block alone", header, false, true},
        {"longer than it", whole + "line three\r\n", false, false},
        {"another header block", "From: b@x\r\nSubject: S\r\n\r\nline one\r\n", false, false},
        {"cut inside its header block", whole.substr(0, 12), false, false},
        {"a whole mail that is a prefix", whole.substr(0, whole.size() - 5), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MailFolding folding;
        // The copy goes in before the whole mail, so a cut must find its mail even when that mail
        // arrives later.
        folding.add(row.copy, foundAt(MailSource::DeletedStore, row.copyWhole, "copy"));
        folding.add(whole, foundAt(MailSource::Sectors, true, "whole"));
        const std::vector<FoldedMail> mails = folding.take();
        ASSERT_EQ(mails.size(), row.folds ? 1U : 2U);
        // Unfolded, the copy was seen first and stands in front, so the whole mail is last;
        // folded, the only mail is both first and last.
        const FoldedMail& mail = mails.back();
        EXPECT_EQ(mail.best().file, "whole");
        EXPECT_EQ(mail.bytes, whole.size());
        ASSERT_EQ(mail.finds.size(), row.folds ? 2U : 1U);
        if (row.folds) {
            EXPECT_EQ(mail.finds[1].file, "copy");
            EXPECT_TRUE(mail.finds[1].cutCopy);
        }
        // Holds in each row: the front find is either the whole mail's own or that of a copy
        // standing as a mail by itself, and neither is a cut.
        EXPECT_FALSE(mails.front().finds.front().cutCopy);
    }
}

TEST(MailFoldingTest, readsTheHeaderFieldsOfTheHeaderBlockOnly) {
    struct Case {
        std::string name;
        std::string mail;
        MailHeaders expected;
    };
    // A line break and the white space after it become one space, so "Hello", a break, a tab and
    // "there" read as "Hello there". Lines may end in a bare LF. Only an empty line ends the
    // header block: a line of 31 blanks continues the subject, and the From after it is still
    // read. The 500-byte value tests the cut only while maxHeaderValueBytes is below 500.
    const std::vector<Case> cases = {
        {"folded subject, any case, first of each",
         "FROM: Alice <a@x>\r\nsubject: Hello\r\n\tthere\r\nDate: Fri, 3 Mar 2006\r\n"
         "Subject: second\r\n\r\nbody",
         {"Alice <a@x>", "Fri, 3 Mar 2006", "Hello there"}},
        {"a field in the body is not the mail's", "To: b@x\nX: y\n\nFrom: body@x\n", {"", "", ""}},
        {"no blank line, no colon", "just text", {"", "", ""}},
        {"a long value is cut",
         "Subject: " + std::string(500, 'x') + "\r\n\r\n",
         {"", "", std::string(maxHeaderValueBytes, 'x')}},
        {"a line of blanks only is folding white space",
         "Subject: Hi\r\n" + std::string(31, ' ') + "\r\n\tthere\r\nFrom: a@x\r\n\r\n",
         {"a@x", "", "Hi there"}},
        {"a blank line of tabs and blanks before any field",
         " \t \r\nDate: 1\r\n\r\n",
         {"", "1", ""}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const MailHeaders headers = readMailHeaders(row.mail);
        EXPECT_EQ(headers.from, row.expected.from);
        EXPECT_EQ(headers.date, row.expected.date);
        EXPECT_EQ(headers.subject, row.expected.subject);
    }
}

} // namespace
} // namespace kelvane
