/*
 * Runs the built command-line program as a child process and checks what a user sees of it: exit
 * status, standard output, standard error and the files left behind. The fixture gives a test its
 * own home folder and settings store path, so runs within one test share a store and tests do not
 * disturb one another. Two tests also open that store in this process, to read what setup wrote or
 * to plant a value for the next run. The statuses keep to one scheme: 0 for success, 1 for a
 * command that failed, 2 for a wrong call.
 */
#include "platform/SqliteRegistry.h"
#include "platform/UserAccount.h"
#include "report/ReportLog.h"
#include "support/FakeDevices.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

class CliTest : public testing::Test {
protected:
    // Puts --registry and the fixture's store in front of the caller's arguments, so global
    // options in a call must still come before the command. An empty call therefore reaches the
    // program as --registry and a path with no command.
    test::ProgramResult kelvane(std::vector<std::string> arguments,
                                std::string_view desktopLocale = "") {
        arguments.insert(arguments.begin(), {"--registry", registryFile.string()});
        // LC_ALL and LC_MESSAGES outrank LANG under POSIX, so they are set here as well; otherwise
        // the locale of the machine running the tests could override desktopLocale.
        return test::runProgram(KELVANE_CLI_PATH, arguments,
                                {{"HOME", home.path().string()},
                                 {"XDG_DATA_HOME", ""},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"KELVANE_IMAGES", ""},
                                 {"LC_ALL", ""},
                                 {"LC_MESSAGES", ""},
                                 {"LANG", std::string(desktopLocale)}});
    }

    test::TempDir home;
    // Built from home, so it must stay declared after it. This is just a path: no file exists
    // there until a run of the program creates one.
    std::filesystem::path registryFile = home / "registry.sqlite";
};

TEST_F(CliTest, usageErrorsExitWithTwoAndOneLine) {
    // The language rows refuse both a path that climbs out of its folder and a plain name that is
    // not a known language. "mails" is refused because the recover command takes "mail".
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"no-such-command"},
        {"setup", "--no-such-option"},
        {"report", "extra"},
        {"setup", "--language", "../EnglishA.dat"},
        {"setup", "--language", "KlingonA.dat"},
        {"recover"},
        {"recover", "mails", "--out", "x"},
        {"repair", "inbox"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(testing::PrintToString(call));
        const test::ProgramResult result = kelvane(call);
        EXPECT_EQ(result.exitStatus, 2);
        // The emptiness test has to come first, since front() on an empty vector is undefined.
        if (!call.empty() && call.front() == "no-such-command") {
            EXPECT_NE(result.err.find("no-such-command"), std::string::npos) << result.err;
        }
        EXPECT_TRUE(result.err.starts_with("kelvane: ")) << result.err;
        // Exactly one newline means one finished line, so a usage text printed after the message
        // would fail here.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A mistyped --registry names some other file: it is refused and left as it is.
TEST_F(CliTest, aFileThatIsNoStoreIsNeverTouched) {
    const auto notes = home / "notes.txt";
    test::writeWholeFile(notes, "buy milk\n");
    // One command that reads the store and one that writes it: both must refuse the file.
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"report"}, std::vector<std::string>{"setup"}}) {
        SCOPED_TRACE(call.front());
        std::vector<std::string> arguments = {"--registry", notes.string()};
        arguments.insert(arguments.end(), call.begin(), call.end());
        // Calls the program directly because the fixture's helper would add a --registry of its
        // own in front.
        const test::ProgramResult result = test::runProgram(
            KELVANE_CLI_PATH, arguments, {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "kelvane: " + notes.string() +
                                  " is not a settings store of this program; it is left as it "
                                  "is\n");
        EXPECT_EQ(test::readWholeFile(notes), "buy milk\n");
        // The file must not be set aside under a .corrupt name either, which a check of its
        // content alone would miss.
        EXPECT_FALSE(std::filesystem::exists(home / "notes.txt.corrupt"));
    }
    // Reading the report never creates a store.
    EXPECT_EQ(kelvane({"report"}).exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(registryFile));
}

// A missing image and a folder as the settings store are errors that name them.
TEST_F(CliTest, aMissingImageOrAFolderAsTheStoreIsNamed) {
    const std::filesystem::path missing = home / "no-such.img";
    const test::ProgramResult disks = kelvane({"--image", missing.string(), "disks"});
    EXPECT_EQ(disks.exitStatus, 1) << disks.out;
    EXPECT_NE(disks.err.find(missing.string()), std::string::npos) << disks.err;
    // An empty listing would hide the mistyped path behind a harmless answer.
    EXPECT_EQ(disks.out.find("No disks found"), std::string::npos) << disks.out;

    const test::ProgramResult folder = test::runProgram(
        KELVANE_CLI_PATH, {"--registry", home.path().string(), "setup"},
        {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}});
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_NE(folder.err.find(home.path().string() + " is a folder"), std::string::npos)
        << folder.err;
}

TEST_F(CliTest, helpExitsWithZero) {
    const test::ProgramResult result = kelvane({"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("setup"), std::string::npos);
}

TEST_F(CliTest, reportWithoutAnyRunSaysSo) {
    const test::ProgramResult result = kelvane({"report"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "kelvane: there is no report yet: no run has finished\n");
}

TEST_F(CliTest, setupThenReportRoundTrip) {
    // The blank in the name shows that the folder survives the settings store and the printed path
    // unsplit.
    const auto install = home / "install folder";
    const test::ProgramResult setup =
        kelvane({"setup", "--install-folder", install.string(), "--language", "GermanA.dat"});
    ASSERT_EQ(setup.exitStatus, 0) << setup.err;
    EXPECT_TRUE(std::filesystem::is_directory(install));

    {
        // The inner block closes this handle on the SQLite file before the program is started
        // again on the same file.
        SqliteRegistry registry(registryFile);
        SettingsStore settings(registry);
        EXPECT_EQ(settings.readProductSetting("FilePath"), install.string());
        EXPECT_EQ(settings.readProductSetting("LngFile"), "GermanA.dat");
        // A finished run leaves its report where the settings say.
        RecoveryJob job;
        job.installFolder = settings.readProductSetting("FilePath");
        job.mode = RecoveryMode::RepairAddressBook;
        job.sourcePath = "/mail/Contacts.imb";
        job.repairedFilePath = "/out/Contacts.imb";
        // A fixed time keeps the report's content independent of when the test runs.
        test::FixedClock clock({2006, 3, 3, 9, 5, 7});
        ASSERT_TRUE(composeReport(job, settings, clock));
    }

    const test::ProgramResult path = kelvane({"report", "--path"});
    EXPECT_EQ(path.exitStatus, 0);
    EXPECT_EQ(path.out, (install / "1.txt").string() + "\n");

    const test::ProgramResult text = kelvane({"report"});
    EXPECT_EQ(text.exitStatus, 0);
    // The report goes to standard output byte for byte, so its CR LF line ends must come through
    // untranslated, as the next check spells out.
    EXPECT_EQ(text.out, test::readWholeFile(install / "1.txt"));
    EXPECT_NE(text.out.find(".IMH File Path: /mail/Contacts.imb\r\n"), std::string::npos);

    const test::ProgramResult json = kelvane({"--json", "report", "--path"});
    EXPECT_EQ(json.out, "\"" + (install / "1.txt").string() + "\"\n");
}

// Setup registers the account as the owner that the about box shows, as the system's own
// installation does; an owner registered before stays.
TEST_F(CliTest, setupRegistersTheOwnerOnce) {
    ASSERT_EQ(kelvane({"setup"}).exitStatus, 0);
    // Opens the store anew on each call, so it sees what the last child process wrote and holds
    // nothing open while the next one runs.
    const auto owner = [&] {
        SqliteRegistry registry(registryFile);
        SettingsStore settings(registry);
        return settings.readSetting(RootKey::LocalMachine, registrationKeyNT, registeredOwnerValue);
    };
    EXPECT_EQ(owner(), accountOwnerName());
    // Without this, two empty names would compare equal above and the test would pass with no
    // owner registered.
    EXPECT_FALSE(owner().empty());
    {
        SqliteRegistry registry(registryFile);
        SettingsStore settings(registry);
        settings.writeSetting(RootKey::LocalMachine, registrationKeyNT, registeredOwnerValue,
                              "Ada Owner");
    }
    ASSERT_EQ(kelvane({"setup"}).exitStatus, 0);
    EXPECT_EQ(owner(), "Ada Owner");
}

TEST_F(CliTest, setupDefaultsToAPerUserDataFolder) {
    const test::ProgramResult setup = kelvane({"--json", "setup"});
    ASSERT_EQ(setup.exitStatus, 0) << setup.err;
    const auto expected = home / ".local" / "share" / "kelvane";
    // The folder falls back to .local/share/kelvane under HOME, which is the temporary home here.
    EXPECT_EQ(setup.out, "{\"installFolder\": \"" + expected.string() +
                             "\", \"languageFile\": \"EnglishA.dat\"}\n");
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

// Setup writes what it is given and keeps every choice it is not given; the language of a
// first setup is the desktop's.
TEST_F(CliTest, setupKeepsEarlierChoicesAndStartsFromTheDesktopLanguage) {
    const auto chosenFolder = home / "chosen";
    const auto defaultFolder = home / ".local" / "share" / "kelvane";
    // One run of setup: the call and desktop locale that go in, then the folder and language that
    // must be in force afterwards.
    struct Step {
        std::vector<std::string> call;
        std::string desktopLocale;
        std::filesystem::path folder;
        std::string language;
    };
    // The steps share one store, so their order matters. The first finds no earlier choice and
    // takes Dutch from the desktop. The second gives just a folder, so Dutch stays although the
    // desktop is now German. The third gives just a language and keeps the chosen folder, and the
    // last gives neither and keeps both.
    const std::vector<Step> steps = {
        {{"setup"}, "nl_NL.UTF-8", defaultFolder, "DutchA.dat"},
        {{"setup", "--install-folder", chosenFolder.string()},
         "de_DE.UTF-8",
         chosenFolder,
         "DutchA.dat"},
        {{"setup", "--language", "FrenchA.dat"}, "de_DE.UTF-8", chosenFolder, "FrenchA.dat"},
        {{"setup"}, "C", chosenFolder, "FrenchA.dat"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.call) + " " + step.desktopLocale);
        std::vector<std::string> call = {"--json"};
        call.insert(call.end(), step.call.begin(), step.call.end());
        const test::ProgramResult result = kelvane(call, step.desktopLocale);
        // Stops at the first failed step, because the later ones expect the settings it should
        // have left.
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "{\"installFolder\": \"" + step.folder.string() +
                                  "\", \"languageFile\": \"" + step.language + "\"}\n");
    }
}

} // namespace
} // namespace kelvane
