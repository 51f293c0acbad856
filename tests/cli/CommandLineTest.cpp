/*
 * Calls parseCommandLine in this process, without starting the program, and checks the options it
 * returns or the error it prints. A result either carries options or an exit status to leave with:
 * 2 for a wrong call, 0 after help. Errors are read from captured standard error and help from
 * captured standard output, so the help test builds its argument array itself instead of using the
 * shared helper.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::cli {
namespace {

// Parses the arguments as main would receive them and hands back what was printed to standard
// error. The strings behind argv live only until the return, so the result can be used afterwards
// only for what it owns itself.
ParseResult parse(std::vector<std::string> arguments, std::string& errorText) {
    // The program name takes the place of argv[0]. It must go in before the pointers are taken,
    // since inserting moves the strings and would leave earlier pointers dangling.
    arguments.insert(arguments.begin(), "kelvane");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // GoogleTest allows one capture of a stream at a time, so nothing may leave between this call
    // and the matching GetCapturedStderr.
    testing::internal::CaptureStderr();
    ParseResult result = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    errorText = testing::internal::GetCapturedStderr();
    return result;
}

// Every number option is plain decimal: leading zeros are fine, anything else names the option.
TEST(CommandLine, numbersAreReadAsPlainDecimal) {
    struct Row {
        const char* option;
        const char* text;
        std::optional<std::uint64_t> value; // nothing: a usage error naming the option
    };
    // The rows sit on the edges. "0100" is 100 and "010" is 10, so a leading zero does not mean
    // octal. 18446744073709551615 is the largest 64-bit value and is taken, while one more is
    // refused rather than wrapped to 0. Disk 26 is well formed but out of range.
    for (const Row row : {Row{"--start", "0100", 100},
                          Row{"--start", "00002048", 2048},
                          Row{"--start", "0", 0},
                          Row{"--start", "000", 0},
                          Row{"--start", "18446744073709551615", 18446744073709551615ULL},
                          Row{"--start", "-1", {}},
                          Row{"--start", "0x10", {}},
                          Row{"--start", "+5", {}},
                          Row{"--start", "1e3", {}},
                          Row{"--start", " 5", {}},
                          Row{"--start", "", {}},
                          Row{"--start", "18446744073709551616", {}},
                          Row{"--end", "010", 10},
                          Row{"--end", "-0", {}},
                          Row{"--disk", "007", 7},
                          Row{"--disk", "0x1", {}},
                          Row{"--disk", "26", {}},
                          Row{"--partition", "01", 1},
                          Row{"--partition", "-2", {}},
                          Row{"--partition", "99999999999", {}}}) {
        SCOPED_TRACE(std::string(row.option) + " '" + row.text + "'");
        std::string errorText;
        // The rest of the call is complete and valid, so an error can come only from the option
        // under test.
        const ParseResult result =
            parse({"recover", "mail", "--out", "o", row.option, row.text}, errorText);
        if (!row.value) {
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_FALSE(result.options);
            EXPECT_NE(errorText.find(row.option), std::string::npos) << errorText;
            continue;
        }
        ASSERT_TRUE(result.options) << errorText;
        const RecoverOptions& recover = result.options->recover;
        const std::string option = row.option;
        // Brings the four fields to one type for a single comparison. The disk is a plain number,
        // while the sectors and the partition are optional.
        const std::uint64_t parsed =
            option == "--start"  ? recover.firstSector.value_or(~0ULL)
            : option == "--end"  ? recover.limitSector.value_or(~0ULL)
            : option == "--disk" ? static_cast<std::uint64_t>(recover.disk)
                                 : static_cast<std::uint64_t>(recover.partition.value_or(-1));
        EXPECT_EQ(parsed, *row.value);
    }
}

// The global options may follow the command, at any level, as the README shows them.
TEST(CommandLine, globalOptionsAreTakenAfterTheCommandToo) {
    std::string errorText;
    // The options come after a nested command, after a simple one, and split around the command.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"recover", "mail", "--out", "X", "--json", "--registry", "r.db",
                                   "--image", "a.img"},
          std::vector<std::string>{"undelete", "--out", "X", "--image", "a.img", "--json",
                                   "--registry", "r.db"},
          std::vector<std::string>{"--json", "--image", "a.img", "recover", "mail", "--out", "X",
                                   "--registry", "r.db"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ParseResult result = parse(arguments, errorText);
        ASSERT_TRUE(result.options) << errorText;
        EXPECT_TRUE(result.options->json);
        EXPECT_EQ(result.options->registryFile, std::filesystem::path("r.db"));
        // Images form a list because --image may be repeated; one use must give exactly one entry.
        EXPECT_EQ(result.options->images, std::vector<std::filesystem::path>{"a.img"});
    }
}

TEST(CommandLine, helpNamesValuesPlainly) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"undelete", "--help"},
          std::vector<std::string>{"recover", "mail", "--help"},
          std::vector<std::string>{"partitions", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        std::vector<std::string> full = arguments;
        // Inserted before the pointers are taken, for the same reason as in parse().
        full.insert(full.begin(), "kelvane");
        std::vector<char*> argv;
        for (std::string& argument : full) {
            argv.push_back(argument.data());
        }
        testing::internal::CaptureStdout();
        const ParseResult result = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string help = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(help.find("--disk N"), std::string::npos) << help;
        // Type names and ranges must not leak into the help, where a plain N stands for the value.
        for (const char* noise : {"INT", "DECIMAL", "[0 - 25]", "TEXT"}) {
            EXPECT_EQ(help.find(noise), std::string::npos) << noise << "\n" << help;
        }
    }
}

} // namespace
} // namespace kelvane::cli
