// `kelvane undelete` and `kelvane rescue` meeting an IncrediMail 2 store on a FAT32 volume built
// with the system's tools, live and deleted: the store's files are copied into the output as a
// store folder, its database is read from that copy, and every mail comes back byte for byte in
// the folder of its container, the deleted-flagged one named so.
#include "support/FragmentedImage.h"
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/StoreDatabaseBuilder.h"
#include "support/StoreMailbox.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::filesIn;

const std::string storePath = "Identities/B2/Message Store";
const std::string attachmentName = "Quarterly Report.pdf";

std::string mailAbout(const std::string& subject, std::vector<std::string> attachments = {}) {
    test::MailText text;
    text.subject = subject;
    text.from = subject + " Sender <s@example.org>";
    text.attachmentNames = std::move(attachments);
    return test::mailText(text);
}

// The root, Inbox (two mails in Inbox.imm, the second flagged deleted) and Folders/Work,
// whose one mail is a file of its own with an attachment beside it.
struct DiskStore {
    std::string first = mailAbout("First"), flagged = mailAbout("Flagged");
    std::string own = mailAbout("Own", {attachmentName});
    std::vector<test::ImageFile> files;

    DiskStore(const std::string& databaseName, const fs::path& scratch) {
        const std::string sql = std::string(test::storeSchemaSql) +
                                "INSERT INTO CommonData VALUES('Version', '2.5');"
                                "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
                                "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 2);"
                                "INSERT INTO Containers VALUES(3, 1, 1, 'Folders', '', 0);"
                                "INSERT INTO Containers VALUES(4, 3, 0, 'Work', 'Work', 1);"
                                "INSERT INTO Headers VALUES(10, 2, 'First', 0, 0, " +
                                std::to_string(first.size()) + ", 0, 'a');" +
                                "INSERT INTO Headers VALUES(11, 2, 'Flagged', 0, " +
                                std::to_string(first.size()) + ", " +
                                std::to_string(flagged.size()) + ", 1, 'a');" +
                                "INSERT INTO Headers VALUES(12, 4, 'Own', 7, 0, 0, 0, 'a');";
        const fs::path database = scratch / databaseName;
        test::writeDatabase(database, sql);
        files = {{storePath + "/" + databaseName, test::readWholeFile(database)},
                 {storePath + "/Inbox.imm", first + flagged},
                 {storePath + "/Messages/7/12/msg.iml", own},
                 {storePath + "/Messages/7/12/Attachments/" + attachmentName, "%PDF-1.4 report"}};
    }
};

struct StoreCase {
    std::string name;
    std::string databaseName;
    bool deleted = false; // every file of the store deleted (not overwritten) after it was written
    std::string source;   // what the manifest calls its place
};

void PrintTo(const StoreCase& storeCase, std::ostream* out) {
    *out << storeCase.name;
}

const StoreCase storeCases[] = {
    {"live", "Containers.db", false, "file system"},
    {"deleted", "MessageStore.db", true, "deleted file"},
};

class DatabaseStoreOnDiskTest : public testing::TestWithParam<StoreCase> {
protected:
    void SetUp() override {
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            GTEST_SKIP() << tool.value() << " is not installed";
        }
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    }

    test::TempDir scratch;
    fs::path image = scratch / "disk.img";
};

TEST_P(DatabaseStoreOnDiskTest, everyMailComesBackInItsFolderThroughUndeleteAndRescue) {
    const StoreCase& storeCase = GetParam();
    const DiskStore store(storeCase.databaseName, scratch.path());
    test::FragmentedImageRequest request;
    request.files = store.files;
    request.inHoles = false;
    if (storeCase.deleted) {
        for (const test::ImageFile& file : store.files) {
            request.deleted.push_back(file.path);
        }
    }
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;
    const fs::path volume = "fat32-at-sector-0";

    const fs::path undeleted = scratch / "undelete";
    const test::ProgramResult undelete = kelvane({"undelete", "--out", undeleted.string()});
    ASSERT_EQ(undelete.exitStatus, 0) << undelete.err << undelete.out;
    const fs::path copy = undeleted / "files" / volume / storePath;
    EXPECT_EQ(test::readWholeFile(copy / storeCase.databaseName), store.files[0].bytes)
        << undelete.out;
    const fs::path mails = undeleted / "mails" / volume / storePath;
    EXPECT_EQ(filesIn(mails / "Inbox", ".eml"),
              (std::multiset<std::string>{store.first, store.flagged}))
        << undelete.out;
    EXPECT_EQ(filesIn(mails / "Folders" / "Work", ".eml"), std::multiset<std::string>{store.own});
    EXPECT_EQ(test::readWholeFile(mails / "Folders" / "Work" / "eml0" / attachmentName),
              "%PDF-1.4 report");
    EXPECT_FALSE(fs::exists(undeleted / "damaged")) << undelete.out;
    EXPECT_NE(undelete.out.find("IncrediMail 2 store, version 2.5: 3 mail(s) in 2 folder(s)"),
              std::string::npos)
        << undelete.out;
    EXPECT_NE(undelete.out.find("Folders/Work: 1 mail(s)"), std::string::npos) << undelete.out;
    EXPECT_NE(undelete.out.find("(1 marked deleted)"), std::string::npos) << undelete.out;

    const fs::path rescued = scratch / "rescue";
    const test::ProgramResult rescue = kelvane({"rescue", "--out", rescued.string()});
    ASSERT_EQ(rescue.exitStatus, 0) << rescue.err << rescue.out;
    const fs::path kept = rescued / "mails" / volume / storePath;
    EXPECT_EQ(filesIn(kept / "Inbox", ".eml"),
              (std::multiset<std::string>{store.first, store.flagged}))
        << rescue.out;
    EXPECT_EQ(filesIn(kept / "Folders" / "Work", ".eml"), std::multiset<std::string>{store.own});
    EXPECT_FALSE(fs::exists(rescued / "damaged")) << rescue.out;
    const std::string manifest = test::readWholeFile(rescued / "manifest.json");
    for (const std::string& expected :
         {"\"source\": \"" + storeCase.source + "\"",
          "\"path\": \"" + storePath + "/" + storeCase.databaseName + "\"",
          std::string("\"container\": \"Folders/Work\", \"message\": \"header 12 in "
                      "Messages/7/12/msg.iml\""),
          std::string("\"container\": \"Inbox\", \"message\": \"header 11 in Inbox.imm\", "
                      "\"markedDeleted\": true")}) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected << "\n" << manifest;
    }
    EXPECT_NE(rescue.out.find("Mails: 3 whole, 0 damaged"), std::string::npos) << rescue.out;
}

// The store deleted, then a later file written over half of its database: the database is
// named damaged with what could be read, and the mails its message files hold come out on
// their own, under damaged/ with the reason, since nothing places them any more.
TEST_F(DatabaseStoreOnDiskTest, aDatabaseOverwrittenAfterTheDeleteIsNamedAndNoMailIsCalledWhole) {
    const DiskStore store("Containers.db", scratch.path());
    test::FragmentedImageRequest request;
    request.files = store.files;
    request.inHoles = false;
    for (const test::ImageFile& file : store.files) {
        request.deleted.push_back(file.path);
    }
    std::string log;
    ASSERT_TRUE(test::buildFragmentedFat(image, request, log)) << log;
    // mtools fills the free space after its last write first, then the lowest free clusters:
    // the database's (written first) up to 16 clusters short of the other files' 4.
    const test::ProgramResult info =
        test::runProgram(*test::findTool("minfo"), {"-i", image.string()});
    const std::size_t at = info.out.find("free clusters=");
    ASSERT_NE(at, std::string::npos) << info.out;
    const std::uint64_t freeClusters = std::stoull(info.out.substr(at + 14));
    test::writeWholeFile(scratch / "later.bin", std::string((freeClusters - 4 - 16) * 512, 'L'));
    ASSERT_TRUE(test::runTool(
        "mcopy", {"-i", image.string(), (scratch / "later.bin").string(), "::/LATER.BIN"}, log))
        << log;

    const fs::path out = scratch / "undelete";
    const test::ProgramResult undelete = kelvane({"undelete", "--out", out.string()});
    ASSERT_EQ(undelete.exitStatus, 0) << undelete.err << undelete.out;
    EXPECT_NE(undelete.out.find("Containers.db: not read whole: "), std::string::npos)
        << undelete.out;
    EXPECT_FALSE(fs::exists(out / "mails")) << undelete.out;
    EXPECT_FALSE(filesIn(out / "damaged" / "mails", ".eml").empty()) << undelete.out;

    const fs::path rescued = scratch / "rescue";
    const test::ProgramResult rescue = kelvane({"rescue", "--out", rescued.string()});
    ASSERT_EQ(rescue.exitStatus, 0) << rescue.err << rescue.out;
    EXPECT_TRUE(filesIn(rescued / "mails", ".eml").empty()) << rescue.out;
    const std::string manifest = test::readWholeFile(rescued / "manifest.json");
    EXPECT_NE(manifest.find("\"verdict\": \"damaged\", \"reason\": \"the store's database does "
                            "not place its mails"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(manifest.find("\"reason\": \"\""), std::string::npos) << manifest;
}

INSTANTIATE_TEST_SUITE_P(Stores, DatabaseStoreOnDiskTest, testing::ValuesIn(storeCases),
                         [](const testing::TestParamInfo<StoreCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace kelvane
