// Each distinct mail once, its best place first, and the few header fields a manifest shows.
#include "rescue/MailFolding.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

MailFind foundAt(MailSource source, bool whole, std::string file) {
    MailFind find;
    find.source = source;
    find.whole = whole;
    find.file = std::move(file);
    return find;
}

TEST(MailFoldingTest, keepsEachMailOnceWithAProvenPlaceFirstThenTheBetterSource) {
    MailFolding folding;
    const std::string a = "From: a@x\r\n\r\nbody a\r\n";
    const std::string b = "From: b@x\r\n\r\nbody b\r\n";
    folding.add(a, foundAt(MailSource::Sectors, true, "carved-a"));
    folding.add(b, foundAt(MailSource::DeletedStore, false, "deleted-b"));
    folding.add(a, foundAt(MailSource::DeletedStore, true, "deleted-a"));
    folding.add(b, foundAt(MailSource::Sectors, true, "carved-b"));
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

TEST(MailFoldingTest, readsTheHeaderFieldsOfTheHeaderBlockOnly) {
    struct Case {
        std::string name;
        std::string mail;
        MailHeaders expected;
    };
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
