/*
 * Checks the reading of a mail index at two levels. The first three tests hand the bytes of single
 * records to the parser and compare the fields it returns or the problem it reports. The fixture's
 * tests then write an index beside a message file, read both through a MailboxRun and compare
 * which mails are listed and where they lie. Mails follow one another in the message file, so a
 * mail's start is the sum of the sizes before it, and the expected positions are computed from the
 * lengths of the mail texts.
 */
#include "repair/IndexRecord.h"

#include "RepairTestSupport.h"
#include "repair/Utf16Text.h"
#include "support/FuzzSeeds.h"
#include "support/MailboxBuilder.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MailboxBuilder;
using test::MailText;
using test::RecordFields;

std::string mail(std::string subject, std::string body = "Body text.\r\n") {
    MailText text;
    text.subject = std::move(subject);
    // Long enough that the message file passes the 300-byte plausibility margin.
    for (int line = 0; line < 8; ++line) {
        // The given text is added to the default body eight times, so whatever a test passes in
        // also occurs eight times in the mail.
        text.body += body;
    }
    return test::mailText(text);
}

// The view points into the given string without copying it. A temporary may be passed, since it
// lives until the call has returned.
IndexRecordParse parse(const std::string& bytes, IndexVersion version) {
    return parseIndexRecord(ByteView(std::as_bytes(std::span(bytes.data(), bytes.size()))),
                            version);
}

// Members not set here keep the defaults of RecordFields, and the tests compare the times with
// those.
RecordFields fields(std::string subject, bool isDeleted = false) {
    RecordFields made;
    made.subject = std::move(subject);
    made.isDeleted = isDeleted;
    return made;
}

// Every fact of the record is read back in both versions, and the texts of a "V#05" index
// come out as UTF-8, a character outside the first plane included.
TEST(IndexRecordTest, readsEveryFieldOfBothVersions) {
    // The last four bytes are U+1F4E7 in UTF-8. It lies above U+FFFF, so the UTF-16 record has to
    // hold it as the pair D83D DCE7, and the parser must join the two again.
    RecordFields written = fields("Grüße \xF0\x9F\x93\xA7", true);
    written.to = "Zoë <z@example.org>";
    written.from = "Ann";
    for (const bool isUtf16 : {false, true}) {
        SCOPED_TRACE(isUtf16 ? "V#05" : "V#04");
        const std::string bytes =
            test::indexRecordBytes(isUtf16 ? "V#05" : "V#04", written, isUtf16, 1234, 5678);
        // The seed starts with one byte that tells the version, 1 for UTF-16 and 0 for single
        // bytes, because the record is parsed differently for each. Building it with a count of 1
        // keeps the zero byte, which a literal would lose.
        test::writeFuzzSeed("index_record", isUtf16 ? "v05-record" : "v04-record",
                            std::string(1, isUtf16 ? '\x01' : '\x00') + bytes);
        const IndexRecordParse parsed =
            parse(bytes, isUtf16 ? IndexVersion::Utf16 : IndexVersion::SingleByte);
        ASSERT_TRUE(parsed.record) << parsed.problem;
        EXPECT_TRUE(parsed.record->isDeleted);
        EXPECT_EQ(parsed.record->to, written.to);
        EXPECT_EQ(parsed.record->from, "Ann");
        EXPECT_EQ(parsed.record->subject, written.subject);
        EXPECT_EQ(parsed.record->sentTime, written.sentTime);
        EXPECT_EQ(parsed.record->receivedTime, written.receivedTime);
        // Size and offset come back just as written; the parser has no message file here to
        // compare them with.
        EXPECT_EQ(parsed.record->messageSize, 1234U);
        EXPECT_EQ(parsed.record->messageOffset, 5678U);
    }
}

TEST(IndexRecordTest, recordsOffTheLayoutSayWhyAndReadNothingPastTheirEnd) {
    const std::string good = test::indexRecordBytes("V#04", fields("Hi"), false, 100, 0);
    // To's four-byte length starts here. The damaged records below are made by writing at fixed
    // positions, so they depend on the exact layout that indexRecordBytes produces.
    const std::size_t toLength = 38;
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    std::string hugeTo = good;
    // Read as little-endian, these bytes are 0x7FFFFFFF, the 2147483647 that the problem text must
    // name.
    hugeTo.replace(toLength, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string hugeFrom = good;
    // To now ends three bytes late, so From's length is read from the wrong place and the problem
    // is noticed there, not at To itself.
    hugeFrom[toLength] = static_cast<char>(hugeFrom[toLength] + 3); // To swallows From's length
    std::string gapBeforeMarker = good;
    // The stored lengths are left alone, so the texts now end three bytes before the marker, and
    // the parser has to refuse the record although no length passes its end.
    gapBeforeMarker.insert(good.size() - 18, "xyz");
    std::string noConstant = good;
    noConstant[5] = 'x';
    std::string badState = good;
    badState[12] = '\x03';
    // The two cuts stop at different steps: 40 bytes leave two of the four bytes of To's length,
    // which starts at 38, while 60 bytes leave that length whole but not the texts.
    const std::vector<Case> cases = {
        {"a To length past the record", hugeTo, "To's length 2147483647 passes"},
        {"a To that runs into From's length", hugeFrom, "From's length"},
        {"texts that end before the marker", gapBeforeMarker, "not where its marker stands"},
        {"no constant", noConstant, "no record constant"},
        {"a state that is neither", badState, "state byte 3"},
        {"cut before its texts", good.substr(0, 40), "passes the record's end"},
        {"cut inside its texts", good.substr(0, 60), "passes the record's end"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const IndexRecordParse parsed = parse(testCase.bytes, IndexVersion::SingleByte);
        EXPECT_FALSE(parsed.record);
        // Only a part of the message is compared; the full text is printed on failure.
        EXPECT_NE(parsed.problem.find(testCase.problem), std::string::npos) << parsed.problem;
    }
}

TEST(IndexRecordTest, loneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::u16string units;
        std::string text;
    };
    // EF BF BD is U+FFFD, the replacement character. In the last case the first high surrogate has
    // no partner and is replaced, while the second joins with DCA7: 0x10000 + 0x3D * 0x400 + 0xA7
    // = 0x1F4A7, which is F0 9F 92 A7 in UTF-8.
    const std::vector<Case> cases = {
        {"a pair", u"a\U0001F4E7", "a\xF0\x9F\x93\xA7"},
        {"a high one alone",
         {u'a', char16_t(0xD83D), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"a low one alone",
         {char16_t(0xDCA7), u'b'},
         "\xEF\xBF\xBD"
         "b"},
        {"a high one at the end", {u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"two highs",
         {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDCA7)},
         "\xEF\xBF\xBD\xF0\x9F\x92\xA7"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecordFields written;
        // The subject is given as raw UTF-16 units because valid UTF-8 text has no way to express
        // a lone surrogate.
        written.subjectUnits = testCase.units;
        const IndexRecordParse parsed =
            parse(test::indexRecordBytes("V#05", written, true, 1, 0), IndexVersion::Utf16);
        ASSERT_TRUE(parsed.record) << parsed.problem;
        EXPECT_EQ(parsed.record->subject, testCase.text);
    }
}

class IndexedMailboxTest : public testing::Test {
protected:
    test::TempDir temp;
};

// Deleted mails are listed, left out or listed alone, in both versions; a mail left out takes
// no number, and every mail still lies where the sizes before it end.
TEST_F(IndexedMailboxTest, deletedMailRuleChoosesTheMails) {
    const std::string kept = mail("Kept"), gone = mail("Gone"), last = mail("Last");
    struct Case {
        DeletedMails rule;
        std::vector<std::string> subjects;
        std::uint64_t leftOut;
    };
    // The left-out count covers mails of both kinds: Exclude drops the one deleted mail, Only
    // drops the two that are not deleted.
    const std::vector<Case> cases = {
        {DeletedMails::Include, {"Kept", "Gone", "Last"}, 0},
        {DeletedMails::Exclude, {"Kept", "Last"}, 1},
        {DeletedMails::Only, {"Gone"}, 2},
    };
    for (const bool isUtf16 : {false, true}) {
        MailboxBuilder mailbox;
        mailbox.wholeRecords(isUtf16)
            .message(kept, fields("Kept"))
            .message(gone, fields("Gone", true))
            .message(last, fields("Last"));
        const auto files = mailbox.write(temp / (isUtf16 ? "v5" : "v4"));
        for (const Case& testCase : cases) {
            SCOPED_TRACE(std::string(isUtf16 ? "V#05 " : "V#04 ") +
                         std::to_string(static_cast<int>(testCase.rule)));
            // A new run for each rule starts the numbers at 0 again. The runs can share the output
            // folder because reading alone leaves no mail files there that would take numbers.
            test::MailboxRun run(temp / "out");
            run.listing.deletedMails = testCase.rule;
            const MessageStoreResult result = run.read(files.index);
            EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
            EXPECT_FALSE(result.scanned);
            // All three records are read whatever the rule, since a mail that is left out still
            // has a size that moves the ones after it.
            EXPECT_EQ(result.index.recordsRead, 3U);
            EXPECT_EQ(result.index.noteCount, 0U);
            EXPECT_EQ(result.deletedLeftOut, testCase.leftOut);
            std::vector<std::string> subjects;
            for (const MailItem& listed : run.mails()) {
                ASSERT_TRUE(listed.indexRecord);
                subjects.push_back(listed.indexRecord->subject);
                EXPECT_EQ(listed.isDeleted(), listed.indexRecord->subject == "Gone");
                // The subject was added just above, so the size less one is this mail's place in
                // the list. Under Exclude, Last gets number 1 and not 2.
                EXPECT_EQ(listed.number, subjects.size() - 1);
                // The start must not depend on the rule: with Only, Gone is the first mail listed
                // and still starts at kept.size().
                const std::uint64_t start = listed.indexRecord->subject == "Kept" ? 0
                                            : listed.indexRecord->subject == "Gone"
                                                ? kept.size()
                                                : kept.size() + gone.size();
                EXPECT_EQ(listed.start, start);
            }
            EXPECT_EQ(subjects, testCase.subjects);
        }
    }
}

// A "V#05" mailbox was cut at every "MIME-Version: 1." before, which split a mail that forwards
// another; its record sizes now keep it whole.
TEST_F(IndexedMailboxTest, utf16IndexKeepsAForwardedMailWhole) {
    // The inner version line is the very text that a scan would cut at, and mail repeats it eight
    // times.
    const std::string forwarding =
        mail("Fwd", "Forwarded:\r\nMIME-Version: 1.0\r\nFrom: someone\r\n\r\ninner\r\n");
    const std::string plain = mail("Plain");
    MailboxBuilder mailbox;
    mailbox.wholeRecords(true).message(forwarding, fields("Fwd")).message(plain, fields("Plain"));
    test::writeFuzzSeed("message_store", "v05-forwarded", [&] {
        const std::string index = mailbox.indexBytes();
        std::string seed(4, '\0');
        // The seed carries the index size in four little-endian bytes, then the index, then the
        // message file, so that the two can be told apart again. A size of 300 is written as 2C 01
        // 00 00.
        for (std::size_t i = 0; i < 4; ++i) {
            seed[i] = static_cast<char>((index.size() >> (8 * i)) & 0xFF);
        }
        return seed + index + mailbox.messageFileBytes();
    }());
    const auto files = mailbox.write(temp / "mail");
    test::MailboxRun run(temp / "out");
    const MessageStoreResult result = run.read(files.index);
    EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
    // These two tell the paths apart: the sizes came from the index, and the message file was not
    // scanned for mail beginnings.
    EXPECT_TRUE(result.usedIndex);
    EXPECT_FALSE(result.scanned);
    EXPECT_EQ(run.extents(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                 {0, forwarding.size()}, {forwarding.size(), plain.size()}}));
}

// A record off the layout still gives its mail through its marker, with a note; so does an
// offset that disagrees with the sizes, which are followed as before.
TEST_F(IndexedMailboxTest, recordsOffTheLayoutFallBackToTheMarkerWalkWithANote) {
    const std::string first = mail("First"), second = mail("Second"), third = mail("Third");
    RecordFields wrongOffset = fields("Third");
    // The true offset is the length of the first two mails together, so 7 cannot agree with it.
    wrongOffset.statedOffset = 7;
    MailboxBuilder wholeFirst;
    wholeFirst.wholeRecords().message(first, fields("First"));
    std::string index = wholeFirst.indexBytes();
    // Filler, the marker and the size, and 8 bytes where a record's offset would be: no
    // texts, but it ends where a record with this marker would.
    std::string size(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        size[i] = static_cast<char>((second.size() >> (8 * i)) & 0xFF);
    }
    // The filler stands where the texts would be, which makes the parser refuse the record, yet
    // the marker with the size behind it is enough to place the second mail.
    index += std::string(12, '\x11') + std::string("\0\0\x03\0", 4) + size + std::string(8, '\x11');
    // This record opens with four zero bytes where the single records above have their version
    // text. The view needs its length of 4, since a literal that starts with a NUL would otherwise
    // count as empty.
    const std::string thirdRecord =
        test::indexRecordBytes(std::string_view("\0\0\0\0", 4), wrongOffset, false,
                               static_cast<std::uint32_t>(third.size()), 0);
    index += thirdRecord;
    std::filesystem::create_directories(temp / "mail");
    test::writeWholeFile(temp / "mail" / "Inbox.imh", index);
    // The run is given the path of the index alone; the message file is found beside it under the
    // same name.
    test::writeWholeFile(temp / "mail" / "Inbox.imm", first + second + third);

    test::MailboxRun run(temp / "out");
    const MessageStoreResult result = run.read(temp / "mail" / "Inbox.imh");
    EXPECT_EQ(result.outcome, MessageStoreOutcome::Completed);
    EXPECT_EQ(run.extents(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                 {0, first.size()},
                                 {first.size(), second.size()},
                                 {first.size() + second.size(), third.size()}}));
    ASSERT_EQ(run.mails().size(), 3U);
    EXPECT_TRUE(run.mails()[0].indexRecord);
    // A mail found through its marker has a place and a size but no record, so code that uses
    // indexRecord must test it first.
    EXPECT_FALSE(run.mails()[1].indexRecord);
    EXPECT_TRUE(run.mails()[2].indexRecord) << "the walk finds the layout again after it";
    // Two records read and one off the layout account for the three mails. The third counts as
    // read, because a wrong offset earns a note but does not spoil the record.
    EXPECT_EQ(result.index.recordsRead, 2U);
    EXPECT_EQ(result.index.recordsOffLayout, 1U);
    ASSERT_EQ(result.index.notes.size(), 2U);
    // Record numbers in the notes count from 1, so note 2 belongs to mails()[1].
    EXPECT_EQ(result.index.notes[0].recordNumber, 2U);
    EXPECT_NE(result.index.notes[0].text.find("does not fit"), std::string::npos);
    EXPECT_EQ(result.index.notes[1].recordNumber, 3U);
    EXPECT_NE(result.index.notes[1].text.find("puts its message at 7, the sizes before it at " +
                                              std::to_string(first.size() + second.size())),
              std::string::npos)
        << result.index.notes[1].text;
}

} // namespace
} // namespace kelvane
