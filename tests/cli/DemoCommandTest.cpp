/*
 * Runs the demo command as a child process and checks the folder it fills: a sample disk image, a
 * sample mail store, and the mails and contacts recovered from the sample. The first test goes on
 * to feed the sample store to the repair commands, so the demo's output must also be valid input
 * for the rest of the program. The second plants a file in the way of the demo and checks that it
 * survives unless --overwrite is given.
 */
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(DemoCommand, buildsTheSampleAndRecoversItsMailsAndContactsIntoTheFolder) {
    test::TempDir home;
    const std::filesystem::path out = home / "demo";
    // Shared by the three runs below, which also share one settings store, so the repairs work
    // with whatever the demo has left there.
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
    // Numbering starts at 0, so eml4.eml is the last of the five mails and KVAddBook0.txt is the
    // single contact listing.
    EXPECT_TRUE(std::filesystem::exists(out / "mails" / "eml4.eml"));
    EXPECT_TRUE(std::filesystem::exists(out / "contacts" / "KVAddBook0.txt"));

    // The sample store beside the image repairs like any other: every mail names its
    // attachment twice (name= and filename=), and each of the three files is saved and counted
    // once.
    const std::filesystem::path store = out / "sample-store";
    EXPECT_NE(result.out.find("Sample IncrediMail store: " + store.string()), std::string::npos);
    // Writes to a folder outside the demo's, so the files checked below can come only from this
    // repair.
    const test::ProgramResult repaired = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "repair", "mailbox",
         (store / "Inbox.imh").string(), "--out", (home / "repaired").string(), "--save", "all"},
        environment);
    ASSERT_EQ(repaired.exitStatus, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("3 Attachment(s) saved successfully"), std::string::npos)
        << repaired.out;
    EXPECT_NE(repaired.out.find("5 Mail(s) saved successfully"), std::string::npos);
    // A mail's attachments go into a folder named after the mail, here eml3, and must match the
    // store's copy byte for byte.
    EXPECT_EQ(test::readWholeFile(home / "repaired" / "eml3" / "minutes.txt"),
              test::readWholeFile(store / "Attachments" / "minutes.txt"));
    // Uses the output folder that the mailbox repair has already filled, which must not stop it.
    const test::ProgramResult contacts = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "repair", "addressbook",
         (store / "Contacts.imb").string(), "--out", (home / "repaired").string()},
        environment);
    ASSERT_EQ(contacts.exitStatus, 0) << contacts.err;
    EXPECT_NE(contacts.out.find("Chess club"), std::string::npos) << contacts.out;
}

// Each file a demo writes, left by the user or an earlier demo, is kept unless --overwrite.
TEST(DemoCommand, refusesToReplaceAnEarlierDemosFilesUnlessTold) {
    test::TempDir home;
    const std::filesystem::path out = home / "demo";
    const auto demo = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments{"--registry", (home / "registry.sqlite").string(),
                                           "demo", "--out", out.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return test::runProgram(
            KELVANE_CLI_PATH, arguments,
            {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}});
    };
    // One file from each part of the output: the image, the mails, the sample store and the
    // contacts. A check that covered just one of them would let the others be lost.
    for (const char* kept : {"sample-disk.img", "mails/eml0.eml", "sample-store/Inbox.imh",
                             "contacts/KVAddBook0.txt"}) {
        SCOPED_TRACE(kept);
        // Clears what the previous round's --overwrite run wrote, so that the planted file is the
        // only obstacle. On the first round the folder does not exist yet, which remove_all
        // accepts.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories((out / kept).parent_path());
        test::writeWholeFile(out / kept, "the user's own");
        const test::ProgramResult refused = demo({});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find((out / kept).string()), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
        EXPECT_EQ(test::readWholeFile(out / kept), "the user's own");
        const test::ProgramResult replaced = demo({"--overwrite"});
        ASSERT_EQ(replaced.exitStatus, 0) << replaced.err;
        // Success alone would not show that the file was replaced, so its content must have
        // changed too.
        EXPECT_NE(test::readWholeFile(out / kept), "the user's own");
    }
}

} // namespace
} // namespace kelvane
