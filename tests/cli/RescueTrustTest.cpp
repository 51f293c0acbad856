// `kelvane rescue` over the sample disk made hostile: a header no reader expects never costs
// the run, a refused rescue writes nothing, every failure reaches the exit status, and what
// it writes to be read in a terminal is safe there.
#include "cli/RescueManifest.h"
#include "platform/FolderLock.h"
#include "raw/SampleImage.h"
#include "support/ExportStore.h"
#include "support/RunProgram.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A manifest written whole into a text, as a rescue writes it piece by piece.
std::string manifest(bool (*write)(const RescueResult&, const std::filesystem::path&,
                                   const cli::ManifestSink&),
                     const RescueResult& result) {
    std::string bytes;
    EXPECT_TRUE(write(result, "/out", [&bytes](std::string_view piece) {
        bytes += piece;
        return true;
    }));
    return bytes;
}

class RescueTrustTest : public testing::Test {
protected:
    // The sample disk with its bytes changed in place (the index's lengths still hold).
    void writeImage(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
        const std::vector<std::byte> sample = sampleImageBytes();
        std::string bytes(reinterpret_cast<const char*>(sample.data()), sample.size());
        for (const auto& [what, with] : changes) {
            ASSERT_EQ(what.size(), with.size());
            ASSERT_NE(bytes.find(what), std::string::npos) << what;
            bytes = replaceAll(std::move(bytes), what, with);
        }
        std::ofstream(image, std::ios::binary) << bytes;
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    std::size_t reportsWritten() {
        const fs::path folder = scratch / ".local" / "share" / "kelvane";
        std::size_t count = 0;
        if (fs::is_directory(folder)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                count += entry.path().extension() == ".txt" ? 1 : 0;
            }
        }
        return count;
    }

    test::TempDir scratch;
    fs::path image = scratch / "disk.img";
    fs::path out = scratch / "out";
};

TEST_F(RescueTrustTest, aHeaderLineOfBlanksOnlyCostsNoMail) {
    // Four of the five mails hold a header line of blanks only.
    writeImage({{"X-Mailer: IncrediMail (6291309)", std::string(31, ' ')}});
    const test::ProgramResult run = kelvane({"rescue", "--out", out.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(test::filesIn(out / "mails", ".eml").size(), 5U) << run.out;
    EXPECT_FALSE(fs::exists(out / ".rescue-carved-mails"));
    EXPECT_FALSE(fs::exists(out / ".rescue-carved-contacts"));
    const std::string text = test::readWholeFile(out / "manifest.txt");
    EXPECT_NE(text.find("  Subject: Holiday photos\r\n"), std::string::npos) << text;
}

// Names and headers from a disk may hold any byte: manifest.txt shows them as the terminal
// output does, so that `cat` neither runs a terminal command nor shows a forged line, while
// manifest.json keeps them exact.
TEST(RescueManifestTest, theTextManifestIsSafeInATerminalAndTheJsonKeepsTheBytes) {
    RescueResult result;
    FoldedMail mail;
    mail.headers.subject = "\x1b]0;owned\x07\x1b[2J";
    mail.headers.from = std::string("a@x\rFrom: forged\0tail", 21);
    MailFind find;
    find.source = MailSource::LiveStore;
    find.whole = true;
    find.volume = "fat32-at-sector-0";
    find.storePath = "Store\nfound: sectors: disk byte 0/Inbox.imm";
    find.file = "/out/mails/Inbox/eml0.eml";
    mail.finds.push_back(find);
    result.mails.push_back(mail);
    ++result.perSource[0].whole;

    const std::string text = manifest(cli::writeRescueManifestText, result);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool lineEnd =
            text.compare(at, 2, "\r\n") == 0 || (byte == '\n' && at > 0 && text[at - 1] == '\r');
        EXPECT_TRUE(byte >= 0x20 || lineEnd) << "a raw control byte " << int(byte) << " at " << at;
    }
    EXPECT_NE(text.find("  Subject: ?]0;owned??[2J\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  From: a@x?From: forged?tail\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\nfound: sectors"), std::string::npos) << text;

    const std::string json = manifest(cli::writeRescueManifestJson, result);
    EXPECT_NE(json.find("\"subject\": \"\\u001b]0;owned\\u0007\\u001b[2J\""), std::string::npos)
        << json;
}

// A damaged copy that is a cut of a whole mail is listed under it with its reason, and the
// summary names the unreadable sectors met.
TEST(RescueManifestTest, aCutCopyIsListedUnderItsMailAsAlsoFoundDamaged) {
    RescueResult result;
    FoldedMail mail;
    mail.headers.subject = "Hello";
    MailFind live;
    live.source = MailSource::LiveStore;
    live.whole = true;
    live.volume = "ext4-at-sector-0";
    live.storePath = "Store/Inbox.imm";
    live.file = "/out/mails/Inbox/eml0.eml";
    MailFind cut = live;
    cut.whole = false;
    cut.cutCopy = true;
    cut.storePath = "Store/Old.imm";
    cut.offset = 100;
    cut.problem = {FileProblemKind::UnreadableSectors, 0, 2, 0, 0, {}};
    mail.finds = {live, cut};
    result.mails.push_back(mail);
    result.perSource[0] = {1, 0, 1};
    result.unreadableSectors = 3;

    const std::string text = manifest(cli::writeRescueManifestText, result);
    EXPECT_NE(text.find("Unreadable sectors met: 3 (read as zeros)\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("mails/Inbox/eml0.eml\r\n  whole\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  found: file system: ext4-at-sector-0/Store/Inbox.imm at byte 0\r\n"
                        "  also found, damaged: 2 unreadable sector(s) came back as zeros; "
                        "file system: ext4-at-sector-0/Store/Old.imm at byte 100\r\n"),
              std::string::npos)
        << text;
    const std::string json = manifest(cli::writeRescueManifestJson, result);
    EXPECT_NE(json.find("\"verdict\": \"damaged\", \"reason\": \"2 unreadable sector(s) came "
                        "back as zeros\", \"cutCopy\": true}"),
              std::string::npos)
        << json;
}

TEST_F(RescueTrustTest, aRefusedRescueWritesNothing) {
    writeImage();
    fs::create_directories(out / ".rescue-carved-mails");
    const test::ProgramResult leftOver = kelvane({"rescue", "--out", out.string()});
    EXPECT_EQ(leftOver.exitStatus, 1);
    EXPECT_NE(leftOver.err.find("an earlier rescue that did not finish"), std::string::npos)
        << leftOver.err;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{".rescue-carved-mails"});
    EXPECT_EQ(reportsWritten(), 0U);

    // A second rescue into a folder another one is writing into is refused the same way.
    fs::remove(out / ".rescue-carved-mails");
    const std::optional<FolderLock> running = FolderLock::take(out);
    ASSERT_TRUE(running);
    const test::ProgramResult second = kelvane({"rescue", "--out", out.string()});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.err.find("another run is writing into it"), std::string::npos) << second.err;
    EXPECT_TRUE(namesIn(out).empty());
    EXPECT_EQ(reportsWritten(), 0U);
}

TEST_F(RescueTrustTest, filesForMailProgramsThatCannotBeWrittenFailTheRun) {
    writeImage();
    fs::create_directories(out);
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", out / "for-mail-programs");
    const test::ProgramResult run = kelvane({"rescue", "--out", out.string()});
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    EXPECT_NE(run.err.find("cannot write the files for mail programs"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("For mail programs: not written"), std::string::npos) << run.out;
    // The rescue itself is complete, with its manifest; nothing went through the link.
    EXPECT_EQ(test::filesIn(out / "mails", ".eml").size(), 5U);
    EXPECT_TRUE(fs::exists(out / "manifest.txt"));
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

// A path that is no UTF-8 reaches the JSON with its exact bytes as well.
TEST_F(RescueTrustTest, storeRepairAndExportJsonGiveExactBytesForPathsThatAreNoUtf8) {
    writeImage();
    const fs::path store = scratch / "st\xff\xfe";
    test::writeExportStore(store);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {{"repair", "store", store.string(), "--out", (scratch / "o\xff" / "r").string(), "--json"},
         {"\"outputFolderBytes\"", "\"emlNameBytes\"", "\"outBytes\""}},
        {{"export", store.string(), "--out", (scratch / "e\xff").string(), "--json"},
         {"\"sourceBytes\"", "\"mboxBytes\"", "\"vcardBytes\"", "\"csvBytes\""}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.arguments[0]);
        fs::create_directories(row.arguments[row.arguments.size() - 2]);
        const test::ProgramResult run = kelvane(row.arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        for (const std::string& field : row.fields) {
            EXPECT_NE(run.out.find(field), std::string::npos) << field << "\n" << run.out;
        }
    }
}

} // namespace
} // namespace kelvane
