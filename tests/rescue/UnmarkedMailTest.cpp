// Mails without IncrediMail's mark in a message file stored in two pieces: past the break the
// chain no longer places them and the raw mail search finds only marked mails there. The rescue
// also keeps a mail that lies whole just before the next mail of its chain (its record's length
// ends it exactly where that mail begins) and says so; the raw mail search does not.
#include "raw/MailSearchHarness.h"
#include "rescue/Rescue.h"
#include "support/QuietRescue.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace test;

constexpr std::uint64_t S = 512;
constexpr std::uint64_t diskSectors = 3000;
constexpr std::uint64_t firstPieceSector = 400;
constexpr std::uint64_t secondPieceSector = 2100;

const MessageOptions imDate{FirstHeader::MimeDate, true, 300, false};
const MessageOptions imId{FirstHeader::MimeMessageId, true, 410, true};
const MessageOptions otherReturnPath{FirstHeader::ReturnPath, false, 530, false};
const MessageOptions otherReceived{FirstHeader::Received, false, 700, true};
const MessageOptions otherDate{FirstHeader::MimeDate, false, 222, false};

using test::QuietRescue;

struct PieceRow {
    const char* name;
    std::vector<MessageOptions> messages;
    std::size_t secondPieceFrom;   // messages from here lie in the second piece
    std::vector<int> searched;     // what the raw mail search writes
    std::vector<int> rescued;      // what the rescue keeps
    std::vector<int> placedByNext; // of those, the ones it keeps for ending at the next mail
    // A sector of another file's bytes before this message, inside the second piece.
    std::size_t foreignSectorBefore = 0;
};

void PrintTo(const PieceRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<std::string> messagesOf(const std::vector<MessageOptions>& options) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < options.size(); ++i) {
        messages.push_back(makeMessage(static_cast<int>(i), options[i]) + "\r\n"); // lines
    }
    return messages;
}

// The index at sector 100; the messages from sector 400 back to back up to the break, the rest
// in a second piece at sector 2100 at the in-sector offset the lengths before them give (a
// piece begins at a cluster boundary). What follows the first piece belongs to another file.
MemoryDisk piecesImage(const PieceRow& row, const std::vector<std::string>& messages) {
    MailImageBuilder image(diskSectors);
    image.putIndex(100, recordsFor(messages, {150}));
    std::uint64_t at = firstPieceSector * S;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i == row.secondPieceFrom) {
            image.put(at, std::string(64, 'z'));
            image.put(secondPieceSector * S, std::string(at % S, 'p'));
            at = secondPieceSector * S + at % S;
        }
        if (i == row.foreignSectorBefore && i != 0) {
            image.put(at, std::string(S, 'q'));
            at += S;
        }
        image.put(at, messages[i]);
        at += messages[i].size();
    }
    return image.take();
}

std::vector<std::string> pick(const std::vector<std::string>& messages,
                              const std::vector<int>& indexes) {
    std::vector<std::string> picked;
    for (const int index : indexes) {
        picked.push_back(messages.at(static_cast<std::size_t>(index)));
    }
    return picked;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// What a rescue of the disk kept, each mail read back, in sorted order.
struct Rescued {
    std::vector<std::string> mails;
    std::vector<std::string> placedByNext; // of those, the ones kept for ending at the next mail
};

Rescued rescue(MemoryDisk disk) {
    FakeDeviceTransport devices;
    devices.addDisk(firstDiskPath, std::move(disk));
    FakeBiosLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    TempDir out;
    RescueRequest request;
    request.range = {0, diskSectors};
    request.outputFolder = out.path();
    QuietRescue observer;
    const RescueResult result = rescueDisk(request, reader, observer);
    EXPECT_FALSE(result.outputFailure.has_value());
    Rescued rescued;
    for (const FoldedMail& mail : result.mails) {
        const std::string bytes = readWholeFile(mail.best().file);
        EXPECT_TRUE(mail.whole()) << bytes.substr(0, 80);
        EXPECT_EQ(mail.finds.size(), 1U) << bytes.substr(0, 80);
        if (mail.best().isPlacedByNextMail) {
            rescued.placedByNext.push_back(bytes);
        }
        rescued.mails.push_back(bytes);
    }
    rescued.mails = sorted(std::move(rescued.mails));
    rescued.placedByNext = sorted(std::move(rescued.placedByNext));
    return rescued;
}

class MailsInPieces : public testing::TestWithParam<PieceRow> {};

TEST_P(MailsInPieces, theRescueKeepsAMailEndingWhereTheNextOfItsChainBegins) {
    const PieceRow& row = GetParam();
    const std::vector<std::string> messages = messagesOf(row.messages);

    MailSearchHarness search;
    search.attach(piecesImage(row, messages));
    search.run(0, diskSectors);
    EXPECT_EQ(sorted(search.mails()), sorted(pick(messages, row.searched))) << "recover mail";
    for (const CarvedFile& file : search.result.files) {
        EXPECT_FALSE(file.isPlacedByNextMail);
    }

    const Rescued rescued = rescue(piecesImage(row, messages));
    EXPECT_EQ(rescued.mails, sorted(pick(messages, row.rescued))) << "rescue";
    EXPECT_EQ(rescued.placedByNext, sorted(pick(messages, row.placedByNext)));
}

const PieceRow pieceRows[] = {
    {"an unmarked mail past the break, just before a marked one",
     {imDate, imId, otherReturnPath, imDate, imId},
     2,
     {0, 1, 3, 4},
     {0, 1, 2, 3, 4},
     {2}},
    {"two unmarked mails past the break, one after the other",
     {imDate, imId, otherReturnPath, otherReceived, imDate},
     2,
     {0, 1, 4},
     {0, 1, 2, 3, 4},
     {2, 3}},
    {"an unmarked mail at the end of the second piece",
     {imDate, imId, otherReturnPath},
     2,
     {0, 1},
     {0, 1},
     {}},
    {"an unmarked mail whose next mail does not begin where it ends",
     {imDate, imId, otherReturnPath, imDate},
     2,
     {0, 1, 3},
     {0, 1, 3},
     {},
     3},
    {"unmarked mails in one piece with marked ones follow the chain in both",
     {imDate, imId, otherReturnPath, otherDate, imDate},
     5,
     {0, 1, 2, 3, 4},
     {0, 1, 2, 3, 4},
     {}},
    {"a first mail refused because the next does not begin with MIME",
     {imDate, otherReturnPath, imDate, otherDate},
     4,
     {2, 3},
     {0, 1, 2, 3},
     {0, 1}},
};
INSTANTIATE_TEST_SUITE_P(Layouts, MailsInPieces, testing::ValuesIn(pieceRows));

TEST(MailsInPieces, aMailIsNotPlacedOverTheChainsLastMail) {
    // The second mail ends with a forwarded header block exactly 512 bytes before its end, and
    // the record after it claims 3000 bytes, which would reach back from the next marked mail to
    // that block: a mail that overlaps one already written is no mail of its own.
    const std::string first = makeMessage(0, imDate) + "\r\n";
    std::string forwarded = "From: Carol <carol@example.org>\r\nSubject: Forwarded\r\n\r\n";
    forwarded += std::string(S - 2 - forwarded.size(), 'f') + "\r\n";
    const std::string second = makeMessage(1, imId) + "\r\n" + forwarded;
    const std::string next = makeMessage(3, imDate) + "\r\n";
    constexpr std::uint32_t claimedLength = 3000;
    MailImageBuilder image(diskSectors);
    image.putIndex(100, {{static_cast<std::int32_t>(first.size()), 150},
                         {static_cast<std::int32_t>(second.size()), 150},
                         {static_cast<std::int32_t>(claimedLength), 150},
                         {static_cast<std::int32_t>(next.size()), 150}});
    const std::uint64_t secondStart = firstPieceSector * S + first.size();
    const std::uint64_t forwardedStart = secondStart + second.size() - S;
    image.put(firstPieceSector * S, first);
    image.put(secondStart, second);
    // Another file's bytes up to the next mail (IncrediMail's mark is looked for in text that
    // runs from its sector's start).
    const std::uint64_t nextStart = forwardedStart + claimedLength;
    image.put(secondStart + second.size(),
              std::string(nextStart - secondStart - second.size(), 'z'));
    image.put(nextStart, next);

    const Rescued rescued = rescue(image.take());
    EXPECT_EQ(rescued.mails, sorted({first, second, next}));
    EXPECT_TRUE(rescued.placedByNext.empty());
}

} // namespace
} // namespace kelvane
