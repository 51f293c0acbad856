// The rescue's verdicts over a small ext volume (1 KiB blocks) held in memory, with sectors that
// fail: a mail is judged by its own bytes (a neighbour's bad sector in a block they share does
// not touch it), its reason counts only what touches it, and a damaged copy of a whole mail is
// another place of that mail, not a damaged mail of its own.
#include "rescue/Rescue.h"
#include "support/ExtImage.h"
#include "support/FakeDevices.h"
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/QuietRescue.h"
#include "support/RunProgram.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"
#include "undelete/UndeleteTexts.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

using test::QuietRescue;

std::string subjectOf(int number) {
    return "Mail " + std::to_string(number);
}

// A mail of CR LF lines whose body takes about `bodyBytes`.
std::string mailNumbered(int number, std::size_t bodyBytes) {
    test::MailText text;
    text.subject = subjectOf(number);
    text.body.clear();
    while (text.body.size() < bodyBytes) {
        text.body += std::string(62, static_cast<char>('a' + number % 26)) + "\r\n";
    }
    return test::mailText(text);
}

// A mail's bytes in its message file.
struct MailBytes {
    std::uint64_t first = 0;
    std::uint64_t body = 0; // its first byte after the header block
    std::uint64_t end = 0;
};

constexpr std::uint64_t blockBytes = 1024;

class RescueVerdictsTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingExtTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
    }

    // Writes the mailbox `name` into the volume's tree, `firstLine` before its mail
    // `lineBefore`.
    void addMailbox(const std::string& name, const std::vector<std::string>& mails,
                    const std::string& firstLine = {}, int lineBefore = -1) {
        test::MailboxBuilder builder;
        std::vector<MailBytes>& at = mailsOf[name];
        std::uint64_t offset = 0;
        for (int i = 0; i < static_cast<int>(mails.size()); ++i) {
            const std::string mail = (i == lineBefore ? firstLine : std::string()) + mails[i];
            builder.message(mail);
            at.push_back({offset, offset + mail.find("\r\n\r\n") + 4, offset + mail.size()});
            offset += mail.size();
        }
        fs::create_directories(scratch / "tree" / "Store");
        builder.write(scratch / "tree" / "Store", name);
    }

    // The volume, and where each message file's blocks lie in it (the tool that makes the
    // volume may store a file in pieces).
    void buildImage() {
        std::string log;
        const fs::path image = scratch / "disk.img";
        ASSERT_TRUE(test::buildExtImage(image, scratch / "tree", 2, {}, log)) << log;
        bytes = test::imageBytes(image);
        for (const auto& [name, mails] : mailsOf) {
            const test::ProgramResult listed =
                test::runProgram(*test::findTool("debugfs"),
                                 {"-R", "blocks /Store/" + name + ".imm", image.string()});
            std::istringstream blocks(listed.out);
            for (std::uint64_t block = 0; blocks >> block;) {
                blocksOf[name].push_back(block);
            }
            ASSERT_EQ(blocksOf[name].size(), (mails.back().end + blockBytes - 1) / blockBytes)
                << listed.err;
        }
    }

    const MailBytes& mailAt(const std::string& mailbox, int mail) {
        return mailsOf.at(mailbox).at(static_cast<std::size_t>(mail));
    }

    std::uint64_t sectorOf(const std::string& mailbox, std::uint64_t fileByte) {
        return (blocksOf.at(mailbox).at(fileByte / blockBytes) * blockBytes +
                fileByte % blockBytes) /
               512;
    }

    // The first `count` sectors that lie in the body of `mail`.
    std::set<std::uint64_t> bodySectors(const std::string& mailbox, int mail, std::size_t count) {
        const MailBytes& at = mailAt(mailbox, mail);
        std::set<std::uint64_t> sectors;
        for (std::uint64_t byte = (at.body + 511) / 512 * 512;
             sectors.size() < count && byte + 512 <= at.end; byte += 512) {
            sectors.insert(sectorOf(mailbox, byte));
        }
        EXPECT_EQ(sectors.size(), count) << "mail " << mail << " is too short";
        return sectors;
    }

    // A mail of the Inbox that begins inside the first sector of a block, after the mail
    // before it, and fills the block's second sector; and that second sector.
    std::pair<int, std::uint64_t> mailSharingABlock() {
        for (int mail = 1; mail < static_cast<int>(mailsOf.at("Inbox").size()); ++mail) {
            const MailBytes& at = mailAt("Inbox", mail);
            const std::uint64_t blockStart = at.first / blockBytes * blockBytes;
            if (at.first > blockStart && at.body <= blockStart + 512 &&
                at.end >= blockStart + blockBytes) {
                return {mail, sectorOf("Inbox", blockStart + 512)};
            }
        }
        ADD_FAILURE() << "no mail shares a block that way";
        return {0, 0};
    }

    RescueResult rescue(const std::set<std::uint64_t>& failing) {
        test::FakeDeviceTransport devices;
        test::MemoryDisk& disk = devices.addDisk("\\\\.\\PhysicalDrive0", test::MemoryDisk(bytes));
        for (const std::uint64_t sector : failing) {
            disk.failSector(sector);
        }
        test::FakeBiosLibrary bios;
        SectorReader reader{PlatformKind::NT, devices, bios};
        fs::remove_all(out);
        fs::create_directories(out);
        RescueRequest request;
        request.range = {0, bytes.size() / 512};
        request.outputFolder = out;
        QuietRescue observer;
        return rescueDisk(request, reader, observer);
    }

    test::TempDir scratch;
    fs::path out = scratch / "out";
    std::map<std::string, std::vector<MailBytes>> mailsOf;
    std::map<std::string, std::vector<std::uint64_t>> blocksOf;
    std::vector<std::byte> bytes;
};

// The verdict the file systems' copy of each mail got: "whole", or "damaged: <reason>".
std::map<std::string, std::string> storeVerdicts(const RescueResult& result) {
    std::map<std::string, std::string> verdicts;
    for (const FoldedMail& mail : result.mails) {
        for (const MailFind& find : mail.finds) {
            if (find.source == MailSource::LiveStore) {
                verdicts[mail.headers.subject] =
                    find.whole ? "whole" : "damaged: " + fileProblemText(find.problem);
            }
        }
    }
    return verdicts;
}

TEST_F(RescueVerdictsTest, eachMailIsJudgedByWhatTouchesItsOwnBytes) {
    constexpr int mailCount = 12;
    constexpr int recordFaultMail = 4;
    std::vector<std::string> mails;
    for (int i = 0; i < mailCount; ++i) {
        mails.push_back(mailNumbered(i, 700 + 131 * static_cast<std::size_t>(i)));
    }
    struct Row {
        const char* name;
        bool recordFault;
        // The sectors that fail, and the verdicts of the store's copies other than "whole".
        std::function<std::set<std::uint64_t>()> failing;
        std::function<std::map<std::string, std::string>()> damaged;
        std::uint64_t unreadableSectors;
    };
    const std::vector<Row> rows = {
        {"a bad sector in a block that two mails share damages only the mail it lies in", false,
         [&]() { return std::set<std::uint64_t>{mailSharingABlock().second}; },
         [&]() {
             return std::map<std::string, std::string>{
                 {subjectOf(mailSharingABlock().first),
                  "damaged: 1 unreadable sector(s) came back as zeros"}};
         },
         1},
        {"each mail counts its own unreadable sectors", false,
         [&]() {
             std::set<std::uint64_t> sectors = bodySectors("Inbox", 2, 1);
             sectors.merge(bodySectors("Inbox", 9, 2));
             return sectors;
         },
         [&]() {
             return std::map<std::string, std::string>{
                 {subjectOf(2), "damaged: 1 unreadable sector(s) came back as zeros"},
                 {subjectOf(9), "damaged: 2 unreadable sector(s) came back as zeros"}};
         },
         3},
        {"a bad sector between the mails is counted, and touches none", false,
         [&]() { return std::set<std::uint64_t>{bytes.size() / 512 - 1}; },
         [&]() { return std::map<std::string, std::string>{}; }, 1},
        {"a record that fails its check is its own mail's reason alone", true,
         [&]() { return std::set<std::uint64_t>{}; },
         [&]() {
             std::uint64_t offset = 0;
             for (int i = 0; i < recordFaultMail; ++i) {
                 offset += mails[static_cast<std::size_t>(i)].size();
             }
             return std::map<std::string, std::string>{
                 {subjectOf(recordFaultMail),
                  "damaged: record " + std::to_string(recordFaultMail + 1) +
                      ": no header line at byte " + std::to_string(offset)}};
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mailsOf.clear();
        blocksOf.clear();
        fs::remove_all(scratch / "tree");
        addMailbox("Inbox", mails, "Not a header line\r\n", row.recordFault ? recordFaultMail : -1);
        buildImage();
        const RescueResult result = rescue(row.failing());

        std::map<std::string, std::string> expected;
        for (int i = 0; i < mailCount; ++i) {
            expected[subjectOf(i)] = "whole";
        }
        for (const auto& [subject, verdict] : row.damaged()) {
            expected[subject] = verdict;
        }
        EXPECT_EQ(storeVerdicts(result), expected);
        EXPECT_EQ(result.unreadableSectors, row.unreadableSectors);
    }
}

// A deleted FAT mailbox stored in pieces, with bad sectors in three of its mails: FAT keeps no
// list of a deleted file's clusters, so its copy is read from a guess and no mail of it is
// proven. Each names its own bad sectors, or that its place is a guess; never the file's count.
TEST_F(RescueVerdictsTest, aMailOfAGuessedCopyNamesOnlyItsOwnBadSectors) {
    if (const std::optional<std::string> tool = test::missingImageTool()) {
        GTEST_SKIP() << tool.value() << " is not installed";
    }
    const test::Mailbox inbox = test::storeMailbox("Inbox", 40, scratch);
    test::FragmentedImageRequest request;
    request.files = inbox.files;
    for (const test::ImageFile& file : inbox.files) {
        request.deleted.push_back(file.path);
    }
    std::string log;
    const fs::path image = scratch / "fat.img";
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;
    bytes = test::imageBytes(image);
    const std::string text = test::readWholeFile(image);
    std::set<std::uint64_t> failing;
    for (const char* subject : {"Inbox 5\r", "Inbox 17\r", "Inbox 30\r"}) {
        const std::size_t at = text.find(subject);
        ASSERT_NE(at, std::string::npos) << subject;
        failing.insert((at + 200) / 512); // in its body, past the header block
    }

    const RescueResult result = rescue(failing);
    const std::string guessed = fileProblemText({FileProblemKind::BlocksGuessed, 0, 0, 0, 0, {}});
    std::map<std::string, std::size_t> reasons;
    for (const FoldedMail& mail : result.mails) {
        for (const MailFind& find : mail.finds) {
            if (find.source == MailSource::DeletedStore) {
                ++reasons[find.whole ? "whole" : fileProblemText(find.problem)];
            }
        }
    }
    // A bad sector may hold the end of one mail and the start of the next: each names it.
    const std::size_t touched = reasons["1 unreadable sector(s) came back as zeros"];
    EXPECT_GE(touched, 3U);
    EXPECT_LE(touched, 6U);
    EXPECT_EQ(reasons[guessed], inbox.mails.size() - touched);
    EXPECT_EQ(reasons.size(), 2U) << "no other reason, no whole mail";
    EXPECT_EQ(result.unreadableSectors, 3U);
}

// A mailbox holding copies of two mails of another: one the same bytes, one whose body has a
// bad sector; and a mail of its own whose body has one. The garbled copy is another place of
// the whole mail, listed with it, its file removed from damaged/; the mail of its own, with no
// whole twin, stays damaged.
TEST_F(RescueVerdictsTest, aDamagedCopyOfAWholeMailFoldsUnderIt) {
    std::vector<std::string> inbox;
    for (int i = 0; i < 6; ++i) {
        inbox.push_back(mailNumbered(i, 1500));
    }
    const std::string ownMail = mailNumbered(40, 1500);
    addMailbox("Inbox", inbox);
    addMailbox("Old", {inbox[2], inbox[3], ownMail});
    buildImage();
    std::set<std::uint64_t> failing = bodySectors("Old", 0, 1);
    failing.merge(bodySectors("Old", 2, 1));

    const RescueResult result = rescue(failing);
    EXPECT_FALSE(result.outputFailure);
    EXPECT_EQ(result.total().whole, inbox.size());
    EXPECT_EQ(result.total().damaged, 1U);
    const auto mailAbout = [&](const std::string& subject) -> const FoldedMail& {
        const auto mail =
            std::find_if(result.mails.begin(), result.mails.end(),
                         [&](const FoldedMail& m) { return m.headers.subject == subject; });
        EXPECT_NE(mail, result.mails.end()) << subject;
        return *mail;
    };
    const FoldedMail& twin = mailAbout(subjectOf(2));
    EXPECT_TRUE(twin.whole());
    EXPECT_EQ(twin.best().storePath, "Store/Inbox.imm");
    const auto cut = std::find_if(twin.finds.begin(), twin.finds.end(), [](const MailFind& find) {
        return find.cutCopy && find.source == MailSource::LiveStore;
    });
    ASSERT_NE(cut, twin.finds.end());
    EXPECT_FALSE(cut->whole);
    EXPECT_EQ(cut->storePath, "Store/Old.imm");
    EXPECT_EQ(fileProblemText(cut->problem), "1 unreadable sector(s) came back as zeros");
    EXPECT_FALSE(mailAbout(subjectOf(40)).whole());

    // Only the mail with no whole twin is left in damaged/; the counts add up.
    const std::multiset<std::string> damaged = test::filesIn(out / "damaged" / "mails", ".eml");
    ASSERT_EQ(damaged.size(), 1U);
    EXPECT_NE(damaged.begin()->find("Subject: " + subjectOf(40)), std::string::npos);
    std::size_t places = 0;
    for (const FoldedMail& mail : result.mails) {
        places += mail.finds.size();
    }
    const SourceCounts total = result.total();
    EXPECT_EQ(total.whole + total.damaged + total.folded, places);
}

} // namespace
} // namespace kelvane
