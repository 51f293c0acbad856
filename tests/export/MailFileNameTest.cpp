/*
 * Checks how a mail is turned into a file name. The first test feeds raw mail text and index facts
 * to mailFileStem row by row and compares the stem byte for byte, then checks its length and that
 * it is valid UTF-8. The second asks one MailFileNames object for names in a fixed order, so each
 * expected name depends on the names taken before it.
 */
#include "export/MailFileName.h"

#include <gtest/gtest.h>
#include <vector>

namespace kelvane {
namespace {

// Repeats a whole string, which std::string(count, char) can do only for a single byte; the euro
// sign needs it because it takes three. A count of 0 gives an empty string.
std::string repeated(std::string_view text, std::size_t count) {
    std::string all;
    for (std::size_t index = 0; index < count; ++index) {
        all += text;
    }
    return all;
}

// Steps from lead byte to lead byte. A character whose bytes run past the end fails, so
// "\xE2\x82", a euro sign cut after two bytes, is refused: its length is 3 but only 2 bytes are
// there.
bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three.
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
        if (at + length > text.size()) {
            return false;
        }
        for (std::size_t index = 1; index < length; ++index) {
            // The mask keeps the top two bits, which are 10 in a UTF-8 continuation byte.
            if ((static_cast<unsigned char>(text[at + index]) & 0xC0) != 0x80) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

// The first ten characters, "(no date) ", are also used alone by a row that has a sender but no
// date, so a change of this text must keep that length or change the substr there.
constexpr std::string_view nothingKnown = "(no date) (no sender) - ";

TEST(MailFileNameTest, namesAMailByItsDateSenderAndSubjectMadePlain) {
    const std::string eAcute = "\xC3\xA9";
    const std::string euro = "\xE2\x82\xAC";
    struct Row {
        const char* what;
        std::string mail;
        // Facts used only where the header gives none; {} stands for an index that knows nothing.
        IndexedMailFacts index;
        std::string stem;
    };
    // Times are expected in UTC: 16:32 +0200 gives 1432, 10:00 -0500 gives 1500, and the index's
    // 1141373107 gives 2006-03-03 0805. In the cut rows the 24 bytes of nothingKnown count too:
    // with "a" and 31 euro signs the stem has 118 bytes, and one more sign would make it 121.
    // Literals are split after a hex escape where the next letter, such as the f of "fdp.exe",
    // would be read as another hex digit.
    const std::vector<Row> rows = {
        {"every part, the date in UTC",
         "From: \"Lee, Ann\" <ann@example.org>\r\nSubject: Hello there\r\n"
         "Date: Mon, 1 May 2006 16:32:00 +0200\r\n\r\nbody\r\n",
         {},
         "2006-05-01 1432 Lee, Ann - Hello there"},
        {"encoded words and folded lines",
         "From: =?utf-8?B?QW5uIEzDqWU=?= <ann@example.org>\r\n"
         "Subject: =?iso-8859-1?Q?Caf=E9?=\r\n =?iso-8859-1?Q?_cr=E8me?= now\r\n\r\n",
         {},
         std::string(nothingKnown.substr(0, 10)) + "Ann L" + eAcute + "e - Caf" + eAcute +
             " cr\xC3\xA8me now"},
        {"the address where no name is given",
         "From: <ann@example.org>\r\n\r\n",
         {},
         "(no date) ann@example.org - (no subject)"},
        {"the name of the old comment form",
         "From: ann@example.org (Ann Lee)\r\n\r\n",
         {},
         "(no date) Ann Lee - (no subject)"},
        {"nothing known", "", {}, std::string(nothingKnown) + "(no subject)"},
        {"the index where the header says nothing",
         "X-Other: 1\r\n\r\nFrom: not@the.header\r\n",
         {1141373107, "Bob <bob@example.org>", "From the index"},
         "2006-03-03 0805 Bob - From the index"},
        {"the header before the index",
         "From: Ann <a@b>\r\nSubject: Own\r\nDate: 1 May 2006 14:32 +0000\r\n\r\n",
         {1141373107, "Bob <bob@example.org>", "From the index"},
         "2006-05-01 1432 Ann - Own"},
        {"the top relay's time without a Date",
         "Received: from a by b; Sat, 4 Mar 2006 10:00:00 -0500\r\nSubject: x\r\n\r\n",
         {},
         "2006-03-04 1500 (no sender) - x"},
        {"no path out of the folder",
         "Subject: ../../x\r\n\r\n",
         {},
         std::string(nothingKnown) + "-..-x"},
        {"a device name stays behind the date",
         "Subject: CON\r\n\r\n",
         {},
         std::string(nothingKnown) + "CON"},
        {"a subject of dots only",
         "Subject: ....\r\n\r\n",
         {},
         std::string(nothingKnown) + "(no subject)"},
        {"characters Windows refuses",
         "Subject: Re: Are you <there>? \"yes\" | no* a\\b/c\r\n\r\n",
         {},
         std::string(nothingKnown) + "Re Are you there 'yes' - no a-b-c"},
        {"controls and blank runs folded to one blank",
         "Subject: a\tb\x01\x7F  c \xC2\xA0 d\xC2\x85\r\n\r\n",
         {},
         std::string(nothingKnown) + "a b c d"},
        {"bytes that are no UTF-8, an overlong slash, a surrogate",
         "Subject: Caf\xE9\xE9 ok \xC0\xAF \xED\xA0\x80!\r\n\r\n",
         {},
         std::string(nothingKnown) + "Caf\xEF\xBF\xBD ok \xEF\xBF\xBD \xEF\xBF\xBD!"},
        {"a direction override that would hide the real end",
         "Subject: invoice\xE2\x80\xAE"
         "fdp.exe\r\n\r\n",
         {},
         std::string(nothingKnown) + "invoicefdp.exe"},
        {"cut never inside a character",
         "Subject: a" + repeated(euro, 100) + "\r\n\r\n",
         {},
         std::string(nothingKnown) + "a" + repeated(euro, 31)},
        {"cut before a blank, which is dropped",
         "Subject: " + std::string(95, 'x') + " yyy\r\n\r\n",
         {},
         std::string(nothingKnown) + std::string(95, 'x')},
        {"a long sender cut to leave room for the subject",
         "From: " + std::string(200, 's') + " <a@b>\r\nSubject: kept\r\n\r\n",
         {},
         "(no date) " + std::string(longestMailSender, 's') + " - kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string stem = mailFileStem(row.mail, row.index);
        EXPECT_EQ(stem, row.stem);
        // size() counts bytes, not characters, so the limit is one of bytes.
        EXPECT_LE(stem.size(), longestMailStem);
        EXPECT_TRUE(isValidUtf8(stem));
    }
}

TEST(MailFileNameTest, namesInOneFolderNeverMeetWhateverTheirLetterCase) {
    MailFileNames names;
    // Order matters, as the one object remembers what it gave out. "hello" differs from "Hello"
    // only in case and gets " (2)"; the accented, Greek and Cyrillic pairs show that this holds
    // beyond ASCII. The name given keeps the case that was asked for.
    const std::vector<std::pair<std::string, std::string>> takes = {
        {"Hello", "Hello.eml"},
        {"hello", "hello (2).eml"},
        {"HELLO", "HELLO (3).eml"},
        {"Hello (2)", "Hello (2) (2).eml"}, // "hello (2).eml" was given out
        {"\xC3\x89lan", "\xC3\x89lan.eml"},
        {"\xC3\xA9lan", "\xC3\xA9lan (2).eml"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA.eml"},
        {"\xC5\x82\xC3\x93"
         "D\xC5\xB9",
         "\xC5\x82\xC3\x93"
         "D\xC5\xB9 (2).eml"},
        {"\xCE\xA9\xCE\xBC", "\xCE\xA9\xCE\xBC.eml"},
        {"\xCF\x89\xCE\x9C", "\xCF\x89\xCE\x9C (2).eml"},
        {"\xD0\x81\xD0\x96", "\xD0\x81\xD0\x96.eml"},
        {"\xD1\x91\xD0\xB6", "\xD1\x91\xD0\xB6 (2).eml"},
        {"Stra\xC3\x9F"
         "e",
         "Stra\xC3\x9F"
         "e.eml"},
    };
    for (const auto& [stem, name] : takes) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(names.take(stem), name);
    }
}

} // namespace
} // namespace kelvane
