#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(DemoCommand, buildsTheSampleAndRecoversItsMailsAndContactsIntoTheFolder) {
    test::TempDir home;
    const std::filesystem::path out = home / "demo";
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}};
    const test::ProgramResult result = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "demo", "--out", out.string()},
        environment);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Mails recovered: 5 in " + (out / "mails").string()),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Contact listings recovered: 1 in " + (out / "contacts").string()),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::filesystem::exists(out / "mails" / "eml4.eml"));
    EXPECT_TRUE(std::filesystem::exists(out / "contacts" / "KVAddBook0.txt"));

    // The sample store beside the image repairs like any other: every mail names its
    // attachment twice (name= and filename=), and each of the three files is saved and counted
    // once.
    const std::filesystem::path store = out / "sample-store";
    EXPECT_NE(result.out.find("Sample IncrediMail store: " + store.string()), std::string::npos);
    const test::ProgramResult repaired = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "repair", "mailbox",
         (store / "Inbox.imh").string(), "--out", (home / "repaired").string(), "--save", "all"},
        environment);
    ASSERT_EQ(repaired.exitStatus, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("3 Attachment(s) saved successfully"), std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find("5 Mail(s) saved successfully"), std::string::npos);
    EXPECT_EQ(test::readWholeFile(home / "repaired" / "eml3" / "minutes.txt"),
              test::readWholeFile(store / "Attachments" / "minutes.txt"));
    const test::ProgramResult contacts = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "repair", "addressbook",
         (store / "Contacts.imb").string(), "--out", (home / "repaired").string()},
        environment);
    ASSERT_EQ(contacts.exitStatus, 0) << contacts.err;
    EXPECT_NE(contacts.out.find("Chess club"), std::string::npos) << contacts.out;
}

} // namespace
} // namespace kelvane
