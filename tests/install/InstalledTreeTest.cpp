// An installed tree works wherever it is: installed into a temporary prefix with
// `cmake --install`, moved to another folder, and run from there by a user with a fresh home
// who never ran `kelvane setup`.
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Environment = std::map<std::string, std::string>;

// gtest builds a fresh fixture for each test, so each test installs into its own temporary folder
// and can change its home or the tree without another test seeing it.
class InstalledTreeTest : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path staged = folder / "staged";
        // The program runs as a child process, so the real install rules are exercised, and
        // `--prefix` takes the place of the prefix the build was configured with.
        const test::ProgramResult install = test::runProgram(
            KELVANE_CMAKE_COMMAND, {"--install", KELVANE_BUILD_DIR, "--prefix", staged.string()});
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // against a tree that is missing or half installed.
        ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
        // Nothing may remember where the tree was put.
        std::filesystem::rename(staged, prefix);
        // Home starts empty and lies beside the tree, not in it, so whatever the tests later find
        // under `.local` was made by the programs.
        std::filesystem::create_directories(home);
    }

    // The programs as a new user starts them: no settings, no images, no locale of ours.
    test::ProgramResult run(std::string_view program, const std::vector<std::string>& arguments,
                            const Environment& extra = {}) {
        // Empty counts as unset for the XDG folders, which then fall back to places under HOME,
        // and for the locale variables, where LC_ALL gives way to LC_MESSAGES and that to LANG.
        // With LD_LIBRARY_PATH empty the programs must find their libraries by themselves, and the
        // offscreen platform lets Qt start without a display.
        Environment environment = {
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_DATA_HOME", ""},
            {"KELVANE_REGISTRY", ""},
            {"KELVANE_IMAGES", ""},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"LANG", "C.UTF-8"},
            {"LD_LIBRARY_PATH", ""},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_RUNTIME_DIR", runtime.path().string()},
            {"LSAN_OPTIONS", "suppressions=" KELVANE_LSAN_SUPPRESSIONS},
        };
        // `insert_or_assign` lets a test's value win over the default above. A plain `insert`
        // would keep LANG at C.UTF-8 when a row asks for fr_FR.UTF-8, and the language cases would
        // all run in one locale.
        for (const auto& [name, value] : extra) {
            environment.insert_or_assign(name, value);
        }
        // The program is started by its full path in the moved tree, so neither a copy on PATH nor
        // the one in the build tree can stand in for it.
        return test::runProgram(prefix / KELVANE_BINDIR / program, arguments, environment);
    }

    // `relative` must not begin with a slash: joining an absolute path with `/` drops the prefix,
    // and the check would then look at the system's own files.
    std::filesystem::path installed(std::string_view relative) const { return prefix / relative; }

    // Members are initialised in the order they are declared, so `folder` has to come before the
    // paths built from it, and `prefix` before `helpers` and `resources`.
    test::TempDir folder;
    test::TempDir runtime;
    // The name differs from `staged`, so a path recorded at install time leads nowhere, and its
    // space breaks any place that uses the path unquoted.
    std::filesystem::path prefix = folder / "moved prefix";
    std::filesystem::path home = folder / "home";
    std::filesystem::path helpers = prefix / KELVANE_HELPER_INSTALL_DIR;
    std::filesystem::path resources = prefix / KELVANE_RESOURCE_INSTALL_DIR;
};

// Gives the text after the first line that begins with `key=`, whatever group of the file it
// stands in. With the "=" in the search, "Icon" finds `Icon=name` and returns `name`, but does not
// match a localised `Icon[fr]=`.
std::string desktopEntryValue(const std::filesystem::path& file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    const std::string lead = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.starts_with(lead)) {
            return line.substr(lead.size());
        }
    }
    // An unreadable file or an absent key gives an empty string. The caller then builds the bin
    // folder itself or `.svg`, neither of them an expected regular file, so the test still fails.
    return {};
}

TEST_F(InstalledTreeTest, filesLandInTheGnuFoldersAndNothingIsSetuid) {
    std::vector<std::filesystem::path> expected = {
        installed(KELVANE_BINDIR "/kelvane"),
        helpers / "WmiProbe",
        helpers / "GeoProbe",
        helpers / "DivuvodUD",
        helpers / "RAVidivIzaD.so",
        resources / "EnglishA.dat",
        resources / "FrenchA.dat",
        resources / "DutchA.dat",
        resources / "GermanA.dat",
        installed(KELVANE_MANDIR "/man1/kelvane.1.gz"),
        installed(KELVANE_MANDIR "/man1/kelvane-wizard.1.gz"),
        installed(KELVANE_DATADIR "/bash-completion/completions/kelvane"),
        installed(KELVANE_DATADIR "/doc/kelvane/copyright"),
        installed(KELVANE_DATADIR "/doc/kelvane/changelog.gz"),
        installed(KELVANE_DATADIR "/metainfo/" KELVANE_APP_ID ".metainfo.xml"),
    };
#ifdef KELVANE_WITH_WIZARD
    for (const char* file :
         {"Step1.bmp", "Step4.bmp", "help6.bmp", "Kelvane for Incredimail.html"}) {
        expected.push_back(resources / file);
    }
    // The menu entry starts an installed program and shows an installed icon.
    const std::filesystem::path entry =
        installed(KELVANE_DATADIR "/applications/" KELVANE_APP_ID ".desktop");
    expected.push_back(entry);
    // The whole Exec value is taken as a file name, so it has to be a bare program name; with
    // arguments after it the path would name no file.
    expected.push_back(installed(KELVANE_BINDIR) / desktopEntryValue(entry, "Exec"));
    expected.push_back(installed(KELVANE_DATADIR "/icons/hicolor/scalable/apps") /
                       (desktopEntryValue(entry, "Icon") + ".svg"));
#endif
    for (const std::filesystem::path& file : expected) {
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }

    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
        // `symlink_status` looks at the entry itself and does not follow a link, so a link to a
        // file outside the tree is not judged by that file's permissions.
        const std::filesystem::perms perms = entry.symlink_status().permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::set_uid | std::filesystem::perms::set_gid),
                  std::filesystem::perms::none)
            << entry.path();
        // Tests, benchmarks and build tools stay in the build tree.
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with("_tests") || name.ends_with("_test") ||
                     name.starts_with("bench_") || name == "kelvane-artwork" ||
                     name == "kelvane-screenshots")
            << entry.path();
    }

    const test::ProgramResult version = run("kelvane", {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // The match is exact, newline included. It also shows that the program loads and runs from the
    // moved tree before the other tests lean on it.
    EXPECT_EQ(version.out, "kelvane " KELVANE_VERSION "\n");
}

TEST_F(InstalledTreeTest, demoAndDiscoveryWorkForAUserWhoNeverRanSetup) {
    const std::filesystem::path demo = home / "demo";
    const test::ProgramResult result = run("kelvane", {"demo", "--out", demo.string()});
    // The checks below read what the demo wrote, and discovery uses its disk image, so there is no
    // point in going on without it.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Mails recovered: 5 in " + (demo / "mails").string()),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(demo / "mails" / "eml4.eml"));
    // The install folder was made on first use and took the reports.
    const std::filesystem::path installFolder = home / ".local" / "share" / "kelvane";
    // The path follows from the environment `run` sets: with XDG_DATA_HOME empty, the data folder
    // is `.local/share` under HOME.
    EXPECT_TRUE(std::filesystem::is_regular_file(installFolder / "1.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(installFolder / "2.txt"));

    // Discovery starts WmiProbe from the installed helper folder.
    const test::ProgramResult disks =
        run("kelvane", {"--image", (demo / "sample-disk.img").string(), "disks"});
    ASSERT_EQ(disks.exitStatus, 0) << disks.err;
    EXPECT_NE(disks.out.find("Disk0"), std::string::npos) << disks.out;
    EXPECT_NE(disks.out.find("sample-disk.img"), std::string::npos) << disks.out;
}

#ifdef KELVANE_WITH_WIZARD
TEST_F(InstalledTreeTest, wizardStartsInTheDesktopLanguageAndFindsItsFiles) {
    const std::filesystem::path image = folder / "disk.img";
    // One mebibyte of zeros: a disk image that exists but holds no partition table or files.
    test::writeWholeFile(image, std::string(1 << 20, '\0'));
    struct LocaleCase {
        Environment locale;
        std::string languageFile;
        std::string caption;
    };
    // The rows follow the locale order of precedence. In the second, LC_MESSAGES (Dutch) beats
    // LANG (French); in the third, LC_ALL (German) beats LANG. Spanish and the C locale have no
    // row of their own language and end up with the English file.
    const std::vector<LocaleCase> cases = {
        {{{"LANG", "fr_FR.UTF-8"}}, "FrenchA.dat", "Choisir le disque"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "nl_BE.UTF-8"}}, "DutchA.dat", "Schijf kiezen"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "de_AT.UTF-8"}}, "GermanA.dat", "Datenträger wählen"},
        {{{"LANG", "es_ES.UTF-8"}}, "EnglishA.dat", "Select Disk"},
        {{{"LANG", "C"}}, "EnglishA.dat", "Select Disk"},
    };
    for (const LocaleCase& row : cases) {
        // The map is sorted by name and LANG comes before LC_ALL and LC_MESSAGES, so the trace
        // shows LANG's value even where another variable decides. The language file is what tells
        // the first three rows apart.
        SCOPED_TRACE(row.languageFile + " " + row.locale.begin()->second);
        const test::ProgramResult start =
            run("kelvane-wizard", {"--image", image.string(), "--self-check"}, row.locale);
        EXPECT_EQ(start.exitStatus, 0) << start.out << start.err;
        for (const std::string& line :
             {"language file: " + (resources / row.languageFile).string(),
              "first caption: " + row.caption,
              "side picture: " + (resources / "Step1.bmp").string(),
              "help document: " + (resources / "Kelvane for Incredimail.html").string(),
              "helper program: " + (helpers / "WmiProbe").string(),
              "helper program: " + (helpers / "DivuvodUD").string(),
              "install folder: " + (home / ".local" / "share" / "kelvane").string()}) {
            // The added newline pins the end of the line, so a path or caption with anything after
            // it does not pass.
            EXPECT_NE(start.out.find(line + "\n"), std::string::npos) << line << "\n" << start.out;
        }
        EXPECT_EQ(start.out.find("(missing)"), std::string::npos) << start.out;
    }

    // A language chosen with setup stays whatever the desktop's locale.
    const test::ProgramResult setup = run("kelvane", {"setup", "--language", "DutchA.dat"});
    // Setup has to come after the loop: its choice outlasts the process in the shared home, and
    // the rows above expect the locale to decide.
    ASSERT_EQ(setup.exitStatus, 0) << setup.err;
    const test::ProgramResult chosen = run(
        "kelvane-wizard", {"--image", image.string(), "--self-check"}, {{"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(chosen.exitStatus, 0) << chosen.out << chosen.err;
    // The locale is German, so a Dutch caption can only come from the stored choice.
    EXPECT_NE(chosen.out.find("first caption: Schijf kiezen\n"), std::string::npos) << chosen.out;

    const test::ProgramResult version = run("kelvane-wizard", {"--version"});
    EXPECT_EQ(version.out, "kelvane-wizard " KELVANE_VERSION "\n");
}
#endif

} // namespace
} // namespace kelvane
