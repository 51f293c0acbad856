// The files that go with the programs: the desktop entry and the metadata pass their
// validators (where installed), the manual pages format without warnings, and the manual page
// and the bash completion know every command and option the command line has.
#include "support/RunProgram.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace kelvane {
namespace {

const std::filesystem::path packaging = KELVANE_PACKAGING_DIR;

// Looks through the PATH folders in order and gives the first match that may be executed, as a
// shell would. An empty PATH entry yields the bare name, which means the current folder.
std::optional<std::filesystem::path> findProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    // The fallback is needed because building a string from a null pointer is undefined.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// emptiness itself.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PackagingFilesTest, desktopEntryAndMetadataPassTheirValidators) {
    struct Validation {
        std::string tool;
        std::vector<std::string> arguments;
    };
    const std::vector<Validation> validations = {
        {"desktop-file-validate", {(packaging / KELVANE_APP_ID ".desktop").string()}},
        {"appstreamcli", {"validate", "--no-net", "--pedantic", KELVANE_METAINFO}},
    };
    int validated = 0;
    for (const Validation& validation : validations) {
        const std::optional<std::filesystem::path> tool = findProgram(validation.tool);
        // A missing tool is passed over, so the test checks what it can; it is reported as skipped
        // only when neither tool was found.
        if (!tool) {
            continue;
        }
        SCOPED_TRACE(validation.tool);
        ++validated;
        const test::ProgramResult result = test::runProgram(*tool, validation.arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        // Hints and warnings are faults too; remarks on the made-up domain are not.
        std::istringstream lines(result.out + result.err);
        // The exit status alone is not enough, since a validator can print a warning and still
        // return 0. Each line must therefore be of a known harmless kind: `I: ` or `P: ` passes,
        // `W: ` fails.
        for (std::string line; std::getline(lines, line);) {
            const bool remark = line.starts_with("I: ") || line.starts_with("P: ") ||
                                line.empty() ||
                                line.find("Validation was successful") != std::string::npos;
            EXPECT_TRUE(remark) << line;
        }
    }
    if (validated == 0) {
        GTEST_SKIP() << "desktop-file-validate and appstreamcli are not installed (make deps "
                        "installs them)";
    }
}

TEST(PackagingFilesTest, manualPagesFormatWithoutWarnings) {
    const std::optional<std::filesystem::path> groff = findProgram("groff");
    if (!groff) {
        GTEST_SKIP() << "groff is not installed";
    }
    for (const char* page : {"kelvane.1", "kelvane-wizard.1"}) {
        // `-z` discards the formatted page and `-ww` turns on all warnings. These go to the error
        // stream without changing the exit status, which is why that stream must be empty.
        const test::ProgramResult result = test::runProgram(
            *groff, {"-man", "-ww", "-z", "-Kutf8", (packaging / "man" / page).string()});
        EXPECT_EQ(result.exitStatus, 0) << page;
        EXPECT_EQ(result.err, "") << page;
    }
}

// One level of `kelvane ... --help`: the options it lists and the subcommands below it.
struct HelpLevel {
    std::set<std::string> options;
    std::vector<std::string> subcommands;
};

// Reads the help text line by line and sorts the lines by their indentation and the heading they
// stand under. An empty `command` asks for the top level.
HelpLevel readHelp(const std::vector<std::string>& command) {
    std::vector<std::string> arguments = command;
    arguments.push_back("--help");
    const test::ProgramResult help = test::runProgram(KELVANE_CLI_PATH, arguments);
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    HelpLevel level;
    // Takes the long name only: `  -h,--help` gives `--help`. The fixed two-space indent keeps out
    // options mentioned in deeper-indented description text.
    const std::regex option(R"(^  (?:-\w,)?(--[a-z][a-z-]*))");
    // A subcommand is a run of lowercase letters followed by a space, so a name with a digit or
    // hyphen would not be picked up.
    const std::regex subcommand(R"(^  ([a-z]+) )");
    bool inSubcommands = false;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // A blank line or any heading ends the current section, and only `Subcommands:` opens the
        // one in which names are collected. The emptiness test must come first, as `back()` on an
        // empty string is undefined.
        if (line.empty() || line.back() == ':') {
            inSubcommands = line == "Subcommands:";
        } else if (inSubcommands && std::regex_search(line, match, subcommand)) {
            level.subcommands.push_back(match[1]);
        } else if (std::regex_search(line, match, option)) {
            level.options.insert(match[1]);
        }
    }
    return level;
}

// Runs the completion function as bash would on Tab, with the last of `words` as the one being
// completed. When nothing is offered, printf still writes one newline, so the result holds a
// single empty string.
std::set<std::string> completions(std::vector<std::string> words) {
    std::string script = "source '" + (packaging / "completion" / "kelvane").string() +
                         "'; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _kelvane; "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The word after the script becomes `$0`, so `words` start at `$1`. For `kelvane`, `demo` and
    // an empty word, `$#` is 3 and COMP_CWORD is 2, the index of the empty word.
    std::vector<std::string> arguments = {"-c", script, "bash"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const test::ProgramResult result = test::runProgram("/bin/bash", arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::set<std::string> offered;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        offered.insert(line);
    }
    return offered;
}

// roff writes an option's hyphens as "\-".
std::string inRoff(const std::string& text) {
    // `--out` becomes `\-\-out`.
    std::string roff;
    for (const char c : text) {
        roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return roff;
}

TEST(PackagingFilesTest, manualPageAndCompletionKnowEveryCommandAndOption) {
    const std::string manual = readFile(packaging / "man" / "kelvane.1");
    ASSERT_FALSE(manual.empty());
    // The walk starts from the empty command, the program itself, and each subcommand found is
    // added until no level lists more.
    std::vector<std::vector<std::string>> pending = {{}};
    int commandsSeen = 0;
    while (!pending.empty()) {
        // This must be a copy, because `pop_back` destroys the element.
        const std::vector<std::string> command = pending.back();
        pending.pop_back();
        std::string name = "kelvane";
        for (const std::string& word : command) {
            name += " " + word;
        }
        SCOPED_TRACE(name);
        ++commandsSeen;
        const HelpLevel level = readHelp(command);

        std::vector<std::string> words = {"kelvane"};
        words.insert(words.end(), command.begin(), command.end());
        words.push_back("");
        const std::set<std::string> offeredWords = completions(words);
        // An empty last word asks for subcommands, a lone hyphen for options.
        words.back() = "-";
        const std::set<std::string> offeredOptions = completions(words);
        for (const std::string& option : level.options) {
            EXPECT_TRUE(offeredOptions.contains(option)) << option;
            EXPECT_NE(manual.find(inRoff(option)), std::string::npos) << option;
        }
        for (const std::string& subcommand : level.subcommands) {
            EXPECT_TRUE(offeredWords.contains(subcommand)) << subcommand;
            std::vector<std::string> deeper = command;
            deeper.push_back(subcommand);
            // Each command has a section that begins with it as it is typed.
            std::string heading = ".SS \"" + deeper.front();
            for (std::size_t i = 1; i < deeper.size(); ++i) {
                heading += " " + deeper[i];
            }
            // The heading's quote is left open on purpose of the search: `.SS "demo` also matches
            // a section title that goes on with arguments.
            EXPECT_NE(manual.find(heading), std::string::npos) << heading;
            pending.push_back(deeper);
        }
    }
    // Guards the parsing: if `readHelp` recognised no subcommands, the loops above would have
    // nothing to check and the test would pass after one command.
    EXPECT_GE(commandsSeen, 13); // the top, eight commands and four subcommands at least
}

} // namespace
} // namespace kelvane
