// The mail search on images with deleted mailboxes: which mails come back, byte for byte, and
// which do not, for the layouts IncrediMail leaves and the faults disks have.
#include "MailSearchHarness.h"
#include "support/FuzzSeeds.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvane {
namespace {

// The messages at the given indexes, in that order.
std::vector<std::string> pick(const std::vector<std::string>& messages,
                              const std::vector<int>& indexes) {
    std::vector<std::string> picked;
    for (const int index : indexes) {
        picked.push_back(messages[static_cast<std::size_t>(index)]);
    }
    return picked;
}

using namespace test;

constexpr std::uint64_t S = 512;

// A message of exactly `length` bytes.
std::string sizedMessage(int number, MessageOptions options, std::size_t length) {
    options.bodyBytes = 0;
    const std::size_t base = makeMessage(number, options).size();
    options.bodyBytes = length > base ? length - base : 0;
    return makeMessage(number, options);
}

std::vector<std::string> messagesOf(const std::vector<MessageOptions>& options) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < options.size(); ++i) {
        messages.push_back(makeMessage(static_cast<int>(i), options[i]));
    }
    return messages;
}

const MessageOptions imDate{FirstHeader::MimeDate, true, 300, false};
const MessageOptions imId{FirstHeader::MimeMessageId, true, 410, true};
const MessageOptions otherReturnPath{FirstHeader::ReturnPath, false, 530, false};
const MessageOptions otherReceived{FirstHeader::Received, false, 700, true};
const MessageOptions otherDate{FirstHeader::MimeDate, false, 222, false};
const MessageOptions otherLong{FirstHeader::MimeDate, false, 1500, false};

struct MailboxRow {
    const char* name;
    std::vector<std::string> messages;
    std::vector<std::size_t> recordSizes;
    std::uint64_t indexSector;
    std::uint64_t dataSector;
    std::uint64_t diskSectors;
    const char* saveSuffix = "";
};

void PrintTo(const MailboxRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<std::string> manyMessages(int count) {
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i) {
        MessageOptions options = i % 3 == 2 ? otherReturnPath : imDate;
        options.bodyBytes = 40 + static_cast<std::size_t>(i * 37 % 400);
        messages.push_back(makeMessage(i, options));
    }
    return messages;
}

// 1101 mails, one of 70 000 bytes whose record ends a batch, and one more.
std::vector<std::string> batchEndMessages() {
    std::vector<std::string> messages = manyMessages(1101);
    messages.push_back(sizedMessage(1101, imDate, 70000));
    messages.push_back(makeMessage(1102, imId));
    return messages;
}

class ContiguousMailbox : public testing::TestWithParam<MailboxRow> {};

TEST_P(ContiguousMailbox, everyMailComesBackByteExactInItsNumberedFile) {
    const MailboxRow& row = GetParam();
    MailImageBuilder image(row.diskSectors);
    image.putIndex(row.indexSector, recordsFor(row.messages, row.recordSizes));
    image.putMessages(row.dataSector * S, row.messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.job.savePath = search.out.path().string() + row.saveSuffix;
    search.run(0, row.diskSectors);

    EXPECT_EQ(search.mails(), row.messages);
    EXPECT_EQ(search.filesInOutput(), row.messages.size());
    EXPECT_EQ(search.job.filesRecovered, static_cast<int>(row.messages.size()));
    const std::string lastName = "eml" + std::to_string(row.messages.size() - 1) + ".eml";
    EXPECT_EQ(search.job.lastFileRecovered, (search.out / lastName).string());
    EXPECT_EQ(search.view.snapshot().countText, std::to_string(row.messages.size()));
    const std::vector<std::string> offsets = search.view.foundOffsets();
    ASSERT_EQ(offsets.size(), row.messages.size());
    EXPECT_EQ(offsets.back(), std::to_string(row.dataSector * S)); // newest on top

    // The result names each mail with its place on the disk, in the order they were written.
    ASSERT_EQ(search.result.files.size(), row.messages.size());
    EXPECT_FALSE(search.result.stopped);
    std::uint64_t offset = row.dataSector * S;
    for (std::size_t n = 0; n < row.messages.size(); ++n) {
        SCOPED_TRACE(n);
        const CarvedFile& file = search.result.files[n];
        EXPECT_EQ(file.number, static_cast<int>(n));
        EXPECT_EQ(file.byteOffset, offset);
        EXPECT_EQ(file.byteLength, row.messages[n].size());
        EXPECT_EQ(file.outputPath, search.out / ("eml" + std::to_string(n) + ".eml"));
        EXPECT_EQ(offsets[row.messages.size() - 1 - n], std::to_string(offset));
        offset += row.messages[n].size();
    }
}

const MailboxRow mailboxRows[] = {
    {"IncrediMail mails starting with MIME-Version and Date or Message-Id",
     messagesOf({imDate, imId, imDate, imId, imDate}),
     {120, 260, 90},
     100,
     300,
     1200,
     "/"},
    {"later mails of other senders starting with Return-Path or Received",
     messagesOf({imDate, imId, otherReturnPath, otherReceived, otherDate, imId, otherReturnPath}),
     {200},
     100,
     2500,
     4000},
    {"two mails at the same in-sector offset",
     {sizedMessage(0, imDate, 1024), sizedMessage(1, imId, 1536), sizedMessage(2, imDate, 700),
      sizedMessage(3, otherReturnPath, 1212), sizedMessage(4, imDate, 512)},
     {512},
     100,
     300,
     1200},
    {"records of one sector with lengths alike modulo 512 are mails of their own",
     {sizedMessage(0, imDate, 700), sizedMessage(1, imId, 1212), sizedMessage(2, otherDate, 1724),
      sizedMessage(3, imDate, 400)},
     {120},
     100,
     300,
     1200},
    {"a short mail sharing its first sector with the next",
     {sizedMessage(0, imDate, 700), sizedMessage(1, imId, 150), sizedMessage(2, otherDate, 160),
      sizedMessage(3, imDate, 400), sizedMessage(4, otherReceived, 90)},
     {130},
     100,
     300,
     1200},
    {"messages lying before their index",
     messagesOf({imDate, imId, otherReceived, imDate}),
     {180},
     2100,
     10,
     3000},
    {"an index longer than one batch", manyMessages(1100), {512}, 100, 1500, 2500},
    // Records 430 and 500 bytes apart from offset 64 put record 1101's marker at byte 511 994 of
    // the batch that starts at the index: its length field reaches past the batch.
    {"a long mail whose record ends the batch", batchEndMessages(), {430, 500}, 100, 1500, 3500},
};
INSTANTIATE_TEST_SUITE_P(Layouts, ContiguousMailbox, testing::ValuesIn(mailboxRows));

TEST(MailSearch, showsWhatItIsDoing) {
    const std::vector<std::string> messages = messagesOf({imDate, imId, imDate});
    MailImageBuilder image(1200);
    image.putIndex(100, recordsFor(messages));
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 1200);

    const std::vector<std::string> statuses = search.view.statusHistory();
    const std::string saving =
        "Saving data at " + (search.out / "eml0.eml").string() + ". Please Wait...";
    EXPECT_EQ(statuses.front(), "Searching .IMH File...");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Searching data from sector : 100"),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), saving), statuses.end());
    EXPECT_EQ(search.result.firstDataSector, 300U);

    // A small image with a whole mailbox seeds the fuzz target.
    MailImageBuilder seed(130);
    const std::vector<std::string> small = messagesOf({imDate, imId});
    seed.putIndex(2, recordsFor(small));
    seed.putMessages(8 * S, small);
    const std::vector<std::byte>& bytes = seed.disk().data();
    writeFuzzSeed("mail_search", "mailbox",
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// How the chain of index records decides which mails are carved.
struct ChainRow {
    const char* name;
    std::vector<std::int32_t> lengths; // -1 stands for "the next message's length"
    std::vector<int> expected;         // the messages written, in file order
    std::size_t firstRecordOffset = 64;
    std::size_t recordSize = 120;
    std::uint64_t gapAfterRecord = 0; // records after this many are placed two sectors on
};

void PrintTo(const ChainRow& row, std::ostream* out) {
    *out << row.name;
}

class ChainRules : public testing::TestWithParam<ChainRow> {};

TEST_P(ChainRules, writeExactlyTheMailsOfTheChain) {
    const ChainRow& row = GetParam();
    const std::vector<std::string> messages = messagesOf({imDate, imId, imDate, imId});
    std::vector<IndexRecordSpec> records;
    std::size_t next = 0;
    for (const std::int32_t length : row.lengths) {
        records.push_back(
            {length == -1 ? static_cast<std::int32_t>(messages[next++].size()) : length,
             row.recordSize});
    }
    MailImageBuilder image(1500);
    if (row.gapAfterRecord == 0) {
        image.putIndex(100, records, row.firstRecordOffset);
    } else {
        const auto split = records.begin() + static_cast<std::ptrdiff_t>(row.gapAfterRecord);
        const auto placed = image.putIndex(100, {records.begin(), split}, row.firstRecordOffset);
        image.putRecords((placed.back() / S + 3) * S, {split, records.end()});
    }
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 1500);

    const std::vector<std::string> expected = pick(messages, row.expected);
    EXPECT_EQ(search.mails(), expected);
    EXPECT_EQ(search.filesInOutput(), expected.size());
}

const ChainRow chainRows[] = {
    {"a whole chain", {-1, -1, -1, -1}, {0, 1, 2, 3}},
    {"a gap of two sectors ends the chain", {-1, -1, -1, -1}, {0, 1}, 64, 120, 2},
    {"a first record of length 0 abandons the chain", {0, -1, -1}, {}},
    {"a later record of length 0 ends the chain", {-1, -1, 0, -1}, {0, 1}},
    {"a negative length ends the chain", {-1, -5, -1}, {0}},
    {"a length over 512000 is no record", {-1, 600000, -1, -1}, {0, 1, 2}},
    // Record sizes of 445, 446 and 447 put the second marker at offset 509, 510 and 511 of its
    // sector: it runs on into the next.
    {"a marker at offset 509 straddling two sectors", {-1, -1, -1, -1}, {0, 1, 2, 3}, 64, 445},
    {"a marker at offset 510 straddling two sectors", {-1, -1, -1, -1}, {0, 1, 2, 3}, 64, 446},
    {"a marker at offset 511 straddling two sectors", {-1, -1, -1, -1}, {0, 1, 2, 3}, 64, 447},
    {"a first record within the signature sector's first 512 bytes", {-1, -1}, {0, 1}, 500},
    {"a first record past them abandons the chain", {-1, -1}, {}, 600},
};
INSTANTIATE_TEST_SUITE_P(Records, ChainRules, testing::ValuesIn(chainRows));

// Bytes of a record's own marker and length that read as a marker, together with the bytes
// before or after them, are no record of their own: they neither end the chain nor add a mail.
struct FieldsAsMarkerRow {
    const char* name;
    std::size_t secondLength; // of the second message
    std::string afterLength;  // the second record's bytes after its length field
};

void PrintTo(const FieldsAsMarkerRow& row, std::ostream* out) {
    *out << row.name;
}

class FieldsAsMarker : public testing::TestWithParam<FieldsAsMarkerRow> {};

TEST_P(FieldsAsMarker, areNoRecordOfTheirOwn) {
    const FieldsAsMarkerRow& row = GetParam();
    const std::vector<std::string> messages = {
        makeMessage(0, imDate), sizedMessage(1, imId, row.secondLength),
        makeMessage(2, otherReturnPath), makeMessage(3, imDate)};
    MailImageBuilder image(1500);
    const std::vector<std::uint64_t> records = image.putIndex(100, recordsFor(messages));
    image.put(records[1] + 8, row.afterLength);
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 1500);

    EXPECT_EQ(search.mails(), messages);
    EXPECT_EQ(search.job.filesRecovered, 4);
}

const std::string zeros(112, '\0');

const FieldsAsMarkerRow fieldsAsMarkerRows[] = {
    // 00 00 03 00 | 00 03 00 00 | 00: a marker from the record's byte 3 on, of length 0.
    {"a length of 768 before zeros", 768, zeros},
    // The same marker of length 4096: a mail that is not there.
    {"a length of 768 before a small number", 768, std::string("\x10", 1) + zeros.substr(1)},
    // 00 00 03 00 | 00 00 03 00 | 00: a marker from the record's byte 4 on, of length 0.
    {"a length of 196608 before zeros", 196608, zeros},
    // 00 00 03 00 | 84 03 00 00 | 03 00: a marker from the record's byte 6 on, of length 0.
    {"a length below 65536 before the bytes 03 00", 900, std::string("\x03", 1) + zeros.substr(1)},
};
INSTANTIATE_TEST_SUITE_P(Records, FieldsAsMarker, testing::ValuesIn(fieldsAsMarkerRows));

// Where the chain of messages is broken, the search off the chain takes what it can.
struct OffChainRow {
    const char* name;
    std::vector<MessageOptions> messages;
    std::size_t fragmentFrom;        // messages from here lie elsewhere, at their in-sector offset
    std::vector<std::string> decoys; // header texts placed at sector starts before the data
    std::vector<int> expected;
    std::string breakText = std::string(64, 'z'); // what follows the messages before the break
};

void PrintTo(const OffChainRow& row, std::ostream* out) {
    *out << row.name;
}

class OffChain : public testing::TestWithParam<OffChainRow> {};

TEST_P(OffChain, takesOnlyWhatItsChecksAccept) {
    const OffChainRow& row = GetParam();
    const std::vector<std::string> messages = messagesOf(row.messages);
    MailImageBuilder image(3000);
    image.putIndex(100, recordsFor(messages, {150}));
    const std::vector<std::string> first(
        messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(row.fragmentFrom));
    const std::vector<std::string> rest(
        messages.begin() + static_cast<std::ptrdiff_t>(row.fragmentFrom), messages.end());
    const auto placed = image.putMessages(400 * S, first);
    std::uint64_t before = 0;
    for (const std::string& message : first) {
        before += message.size();
    }
    // The rest lies 1700 sectors on, at the offset the lengths before it give; the bytes in
    // between belong to other files.
    // A fragment starts at a cluster boundary: what precedes a message in its sector is the
    // tail of the message before it.
    image.put(2100 * S, std::string(before % S, 'p'));
    image.putMessages(2100 * S + before % S, rest);
    image.put(placed.empty() ? 400 * S : placed.back() + first.back().size(), row.breakText);
    for (std::size_t i = 0; i < row.decoys.size(); ++i) {
        image.put((200 + i * 10) * S, row.decoys[i]);
    }
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 3000);

    const std::vector<std::string> expected = pick(messages, row.expected);
    EXPECT_EQ(search.mails(), expected);
}

const std::string decoyWithoutNextMessage =
    "MIME-Version: 1.0\r\nDate: decoy\r\n" + std::string(2000, 'x');

const OffChainRow offChainRows[] = {
    {"a fragmented message file: IncrediMail mails past the break are found, then the chain again",
     {imDate, imId, imDate, otherReturnPath, otherDate},
     2,
     {},
     {0, 1, 2, 3, 4}},
    {"a mail past the break without IncrediMail header is not taken",
     {imDate, imId, otherLong, imDate, otherReturnPath},
     2,
     {},
     {0, 1, 3, 4}},
    {"the first mail is taken only when the next message begins with MIME",
     {imDate, otherReturnPath, imDate, otherDate},
     4,
     {},
     {2, 3}},
    {"a header without a next message after it is passed by",
     {imDate, imId, otherDate},
     3,
     {decoyWithoutNextMessage},
     {0, 1, 2}},
    {"foreign text where the chain puts the next mail is passed by for the real one",
     {imDate, imId, imDate, otherReturnPath},
     2,
     {},
     {0, 1, 2, 3},
     "Meeting-notes: buy milk\r\nbring the slides\r\n\r\n"},
    {"a header-like block without a header every mail has is passed by",
     {imDate, imId, imDate, imId},
     2,
     {},
     {0, 1, 2, 3},
     "Meeting-notes: buy milk\r\n\r\nbring the slides\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Checks, OffChain, testing::ValuesIn(offChainRows));

TEST(MailSearch, passesOverAHeaderAlreadyWrittenAndTakesTheNextCandidate) {
    // Two index files describe the same first message: an older copy of the index, and the
    // current one. The mail the first wrote is not written again for the second, whose search
    // goes on to the older copy of the message further on.
    const std::vector<std::string> messages = messagesOf({imDate, imId, imDate});
    std::string olderCopy = messages[0];
    olderCopy.replace(olderCopy.size() - 20, 20, std::string(20, 'o'));
    MailImageBuilder image(6000);
    image.putIndex(100, recordsFor(messages));
    image.putIndex(1300, recordsFor({messages[0]}));
    image.putMessages(2500 * S, messages);
    image.putMessages(4000 * S, {olderCopy, makeMessage(9, imDate)});
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 6000);

    EXPECT_EQ(search.mails(),
              (std::vector<std::string>{messages[0], messages[1], messages[2], olderCopy}));
}

// The batch counts to the range's last sector, so 51 sectors make a batch of 50.
TEST(MailSearch, readsNothingOfARangeOf51SectorsOrFewer) {
    const std::vector<std::string> messages = messagesOf({imDate, imId});
    for (const std::uint64_t limit : {std::uint64_t{51}, std::uint64_t{52}}) {
        SCOPED_TRACE(limit);
        MailImageBuilder image(200);
        image.putIndex(0, recordsFor(messages));
        image.putMessages(10 * S, messages);
        MailSearchHarness search;
        search.attach(image.take());
        search.run(0, limit);
        EXPECT_EQ(search.devices.requests.empty(), limit == 51);
        EXPECT_EQ(search.mails().size(), limit == 51 ? 0U : 2U);
    }
}

TEST(MailSearch, leavesTheLast31SectorsOfA1030SectorRangeUnsearched) {
    const std::vector<std::string> messages = messagesOf({imDate, imId});
    for (const std::uint64_t indexSector :
         {std::uint64_t{998}, std::uint64_t{999}, std::uint64_t{1000}}) {
        SCOPED_TRACE(indexSector);
        MailImageBuilder image(1100);
        image.putIndex(indexSector, recordsFor(messages));
        image.putMessages((indexSector + 4) * S, messages);
        MailSearchHarness search;
        search.attach(image.take());
        search.run(0, 1030);
        EXPECT_EQ(search.mails().size(), indexSector < 1000 ? 2U : 0U);
        for (const DeviceRequest& request : search.devices.requests) {
            // Only the carver's windows and checks read past sector 1000.
            EXPECT_TRUE(indexSector < 1000 || request.firstSector < 1000) << request.firstSector;
        }
    }
}

TEST(MailSearch, walksAnIndexNearTheEndOfTheRangePastTheEnd) {
    // The batch is read again from the signature's sector, past the range and the disk's end;
    // the messages lie far before the index.
    const std::vector<std::string> messages = messagesOf({imDate, imId, otherReturnPath});
    MailImageBuilder image(3000);
    image.putIndex(2945, recordsFor(messages));
    image.putMessages(10 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.run(0, 3000);
    EXPECT_EQ(search.mails(), messages);
}

// What a search learns (where the first message header lies) is its own: a second search on
// the same job starts afresh and writes the same mails. Learnt from the first search, the first
// header would lie within a window of the index and the pass before it would not run.
TEST(MailSearch, aSecondSearchOnTheSameJobWritesTheSameMails) {
    const std::vector<std::string> messages = messagesOf({imDate, imId, otherReturnPath});
    MailImageBuilder image(2000);
    image.putIndex(1500, recordsFor(messages));
    image.putMessages(600 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    std::vector<std::vector<std::uint64_t>> offsets;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        search.run(0, 2000);
        EXPECT_EQ(search.mails(), messages);
        EXPECT_EQ(search.job.filesRecovered, 3);
        EXPECT_EQ(search.result.firstDataSector, 600U);
        offsets.emplace_back();
        for (const CarvedFile& file : search.result.files) {
            offsets.back().push_back(file.byteOffset);
        }
    }
    EXPECT_EQ(offsets[0], offsets[1]);
}

TEST(MailSearch, writesZerosForAnUnreadableSectorInsideAMail) {
    const std::vector<std::string> messages = {
        sizedMessage(0, imDate, 900), sizedMessage(1, imId, 2000), sizedMessage(2, imDate, 300)};
    MailImageBuilder image(1200);
    image.putIndex(100, recordsFor(messages));
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take()).failSector(303); // inside the second mail
    search.run(0, 1200);

    std::string damaged = messages[1];
    const std::size_t start = 303 * S - (300 * S + 900);
    damaged.replace(start, S, std::string(S, '\0'));
    EXPECT_EQ(search.mails(), (std::vector<std::string>{messages[0], damaged, messages[2]}));
    // The damaged mail names the sector written as zeros; the others name none.
    ASSERT_EQ(search.result.files.size(), 3U);
    EXPECT_EQ(search.result.files[0].unreadableSectors, std::vector<std::uint64_t>{});
    EXPECT_EQ(search.result.files[1].unreadableSectors, std::vector<std::uint64_t>{303});
    EXPECT_EQ(search.result.files[2].unreadableSectors, std::vector<std::uint64_t>{});
}

// An output that cannot be written ends the search: the mails before it stay and are counted,
// the result names the file and the system's reason, and nothing after it is written.
TEST(MailSearch, anOutputThatCannotBeWrittenEndsTheSearchWithItsReason) {
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path& out, RecoveryJob& job)> prepare;
        const char* failedName;
        const char* reason;
        int written;
    };
    const Row rows[] = {
        {"the output folder is missing",
         [](const std::filesystem::path& out, RecoveryJob& job) {
             job.savePath = (out / "missing").string();
         },
         "missing/eml0.eml", "No such file or directory", 0},
        {"the output folder is read-only",
         [](const std::filesystem::path& out, RecoveryJob&) {
             std::filesystem::permissions(out, std::filesystem::perms(0555));
         },
         "eml0.eml", "Permission denied", 0},
        {"a folder holds the name of the second mail",
         [](const std::filesystem::path& out, RecoveryJob&) {
             std::filesystem::create_directory(out / "eml1.eml");
         },
         "eml1.eml", "is a folder", 1},
        {"a file of the second mail's name appears while existing names are kept",
         [](const std::filesystem::path& out, RecoveryJob& job) {
             writeWholeFile(out / "eml1.eml", "kept");
             job.replaceExistingOutputs = false;
         },
         "eml1.eml", "already exists", 1},
    };
    const std::vector<std::string> messages = messagesOf({imDate, imId, imDate});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string_view(row.name).find("read-only") != std::string_view::npos &&
            ::geteuid() == 0) {
            continue; // the superuser writes into a read-only folder all the same
        }
        MailImageBuilder image(1200);
        image.putIndex(100, recordsFor(messages));
        image.putMessages(300 * S, messages);
        MailSearchHarness search;
        search.attach(image.take());
        search.prepare(0, 1200);
        row.prepare(search.out.path(), search.job);
        search.run(0, 1200);
        std::filesystem::permissions(search.out.path(), std::filesystem::perms(0755));

        ASSERT_TRUE(search.result.failure.has_value());
        EXPECT_EQ(search.result.failure->path, search.out / row.failedName);
        EXPECT_NE(search.result.failure->reason.find(row.reason), std::string::npos)
            << search.result.failure->reason;
        EXPECT_FALSE(search.result.stopped);
        EXPECT_EQ(search.result.files.size(), static_cast<std::size_t>(row.written));
        EXPECT_EQ(search.job.filesRecovered, row.written);
        for (int n = 0; n < row.written; ++n) {
            EXPECT_EQ(readWholeFile(search.out / ("eml" + std::to_string(n) + ".eml")),
                      messages[static_cast<std::size_t>(n)]);
        }
        EXPECT_FALSE(std::filesystem::exists(search.out / "eml2.eml"));
        if (std::filesystem::is_regular_file(search.out / row.failedName)) {
            EXPECT_EQ(readWholeFile(search.out / row.failedName), "kept");
        }
    }
    // Without the failure, a file of an output's name is replaced as before.
    MailImageBuilder image(1200);
    image.putIndex(100, recordsFor(messages));
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    writeWholeFile(search.out / "eml1.eml", "replaced");
    search.run(0, 1200);
    EXPECT_FALSE(search.result.failure.has_value());
    EXPECT_EQ(search.mails(), messages);
}

TEST(MailSearch, stopsBetweenTwoMailsKeepingTheFirst) {
    const std::vector<std::string> messages = messagesOf({imDate, imId, imDate});
    MailImageBuilder image(1200);
    image.putIndex(100, recordsFor(messages));
    image.putMessages(300 * S, messages);
    MailSearchHarness search;
    search.attach(image.take());
    search.view.onChange = [&](const MemorySearchView::Snapshot& shown) {
        if (shown.countText == "1") {
            search.control.requestStop();
        }
    };
    search.run(0, 1200);

    EXPECT_EQ(search.mails(), std::vector<std::string>{messages[0]});
    EXPECT_EQ(search.filesInOutput(), 1U); // no partial file either
    EXPECT_EQ(search.job.filesRecovered, 1);
    EXPECT_TRUE(search.result.stopped);
    ASSERT_EQ(search.result.files.size(), 1U);
    EXPECT_EQ(search.result.files[0].byteOffset, 300 * S);
}

} // namespace
} // namespace kelvane
