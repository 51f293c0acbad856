#include "export/MboxFormat.h"

#include "export/MailDate.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(MboxFormatTest, fromLineCarriesTheSendersAddressAndTheDateInUtc) {
    struct Row {
        const char* header;
        const char* line;
    };
    const Row rows[] = {
        {"From: Alice <alice@example.org>\r\nDate: Fri, 3 Mar 2006 09:05:07 +0100\r\n\r\n",
         "From alice@example.org Fri Mar  3 08:05:07 2006\n"},
        // Folded fields, no day name, a zone west of UTC that crosses midnight and a year.
        {"Date:\r\n 31 Dec 2005 23:30 -0100\r\nFrom: bob@example.org (Bob)\r\n\r\n",
         "From bob@example.org Sun Jan  1 00:30:00 2006\n"},
        {"From: \"A B\" <a b@x>\r\nDate: Tue, 29 Feb 2000 00:00:00 GMT\r\n\r\n",
         "From ab@x Tue Feb 29 00:00:00 2000\n"},
        // Without a date, the top relay's time.
        {"Received: from a by b; Mon, 6 Mar 2006 12:00:00 +0200\r\nReceived: from c by d; "
         "Sun, 5 Mar 2006 00:00:00 +0000\r\nFrom: <c@x>\r\n\r\n",
         "From c@x Mon Mar  6 10:00:00 2006\n"},
        // No sender, a date that reads as none, a From line in the body.
        {"Subject: x\r\nDate: yesterday\r\n\r\nFrom: body@x\r\n",
         "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n"},
        {"", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header);
        EXPECT_EQ(mboxFromLine(row.header), row.line);
    }
}

TEST(MboxFormatTest, fromLinesInTheMailGetOneMoreQuote) {
    const std::string mail = "From: a@x\r\n\r\nFrom here\r\n>From there\r\n>>From far\r\n"
                             "Fromage\r\n> From not\r\nFrom the end";
    std::string mbox;
    appendMboxEntry(mail, mbox);
    EXPECT_EQ(mbox, "From a@x Thu Jan  1 00:00:00 1970\n"
                    "From: a@x\r\n\r\n>From here\r\n>>From there\r\n>>>From far\r\n"
                    "Fromage\r\n> From not\r\n>From the end\r\n\n");
}

// A woven mail reaches the mbox in pieces: a From line may be cut anywhere, even between its
// quotes, and the mail may end without a line end.
TEST(MboxFormatTest, quotingInPiecesGivesTheEntryOfTheWholeMail) {
    const std::string mails[] = {
        "From: a@x\r\n\r\nFrom here\r\n>From there\r\n>>From far\r\nFromage\r\n> From not\r\n"
        "From the end",
        ">>>\r\n>>\n>From\n>Fro\nFrom \n\n",
        "From",
        "",
    };
    for (const std::string& mail : mails) {
        std::string whole;
        appendMboxEntry(mail, whole);
        for (const std::size_t pieceBytes : {1u, 2u, 3u, 4u, 6u}) {
            SCOPED_TRACE(testing::Message() << mail << " in pieces of " << pieceBytes);
            std::string pieces = mboxFromLine(mail);
            MboxQuoting quoting;
            for (std::size_t at = 0; at < mail.size(); at += pieceBytes) {
                quoting.put(std::string_view(mail).substr(at, pieceBytes), pieces);
            }
            quoting.finish(pieces);
            EXPECT_EQ(pieces, whole);
        }
    }
    std::string mbox;
    appendMboxEntry(">>>\r\n>>\n>From\n>Fro\nFrom \n\n", mbox);
    EXPECT_EQ(mbox.substr(mbox.find('\n') + 1), ">>>\r\n>>\n>From\n>Fro\n>From \n\n\n");
}

TEST(MboxFormatTest, datesThatAreNoDatesGiveNothing) {
    for (const char* date : {"", "Fri, 3 Mar", "32 Jan 2006 10:00:00", "3 Foo 2006 10:00:00",
                             "3 Mar 2006 24:00:00", "3 Mar 1969 10:00:00", "3 Mar 2006 10"}) {
        SCOPED_TRACE(date);
        EXPECT_FALSE(asctimeOfMailDate(date));
    }
    EXPECT_EQ(asctimeOfMailDate("3 Mar 06 10:00:00 +0000"), "Fri Mar  3 10:00:00 2006");
}

} // namespace
} // namespace kelvane
