#include "support/ExportStore.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

class ExportCommandTest : public testing::Test {
protected:
    void SetUp() override { test::writeExportStore(home / "store"); }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--registry", (home / "registry.sqlite").string()});
        return test::runProgram(KELVANE_CLI_PATH, arguments, {{"HOME", home.path().string()}});
    }

    test::TempDir home;
    fs::path store = home / "store";
    fs::path out = home / "out";
};

TEST_F(ExportCommandTest, summaryNamesEachFileWithItsCountsAndTheMissingAttachment) {
    const test::ProgramResult result = kelvane({"export", store.string(), "--out", out.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string mbox = (out / "mbox").string();
    EXPECT_EQ(result.out,
              (store / "Inbox.imh").string() + "\n  mbox: " + mbox +
                  "/Inbox.mbox (3 mail(s))\n"
                  "  .eml files: 3, attachments woven in: 4\n"
                  "  attachment missing: 2006-03-03 0805 Alice - files.eml: gone.doc\n" +
                  (store / "Folders" / "Work" / "Sent.imh").string() + "\n  mbox: " + mbox +
                  "/Folders/Work/Sent.mbox (1 mail(s))\n"
                  "  .eml files: 1, attachments woven in: 1\n" +
                  (store / "Contacts.imb").string() + "\n  vCard: " + out.string() +
                  "/contacts/Contacts.vcf (2 contact(s))\n  CSV: " + out.string() +
                  "/contacts/Contacts.csv\n");
}

TEST_F(ExportCommandTest, jsonListsTheSameAndRefusalsSayWhy) {
    const test::ProgramResult json =
        kelvane({"export", (store / "Inbox.imh").string(), "--out", out.string(), "--json"});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_NE(
        json.out.find("\"mails\": 3, \"emlFiles\": 3, \"attachments\": 4, "
                      "\"missingAttachments\": [\"2006-03-03 0805 Alice - files.eml: gone.doc\"]"),
        std::string::npos)
        << json.out;

    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Row> rows = {
        {{"export", store.string(), "--out", out.string()}, 1, "is there already"},
        {{"export", store.string(), "--out", (store / "x").string()},
         1,
         "lies in the store folder"},
        {{"export", (home / "none").string(), "--out", (home / "o2").string()}, 1, "none"},
        {{"export", store.string(), "--out", (home / "o3").string(), "--codepage", "932"},
         2,
         "--codepage: code page 932"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const test::ProgramResult result = kelvane(row.arguments);
        EXPECT_EQ(result.exitStatus, row.status);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(store / "x")) << "a refused folder is not made";
}

} // namespace
} // namespace kelvane
