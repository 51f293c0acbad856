#include "cli/CliOptions.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::cli {
namespace {

ParseResult parse(std::vector<std::string> arguments, std::string& errorText) {
    arguments.insert(arguments.begin(), "kelvane");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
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
        const std::uint64_t parsed =
            option == "--start"  ? recover.firstSector.value_or(~0ULL)
            : option == "--end"  ? recover.limitSector.value_or(~0ULL)
            : option == "--disk" ? static_cast<std::uint64_t>(recover.disk)
                                 : static_cast<std::uint64_t>(recover.partition.value_or(-1));
        EXPECT_EQ(parsed, *row.value);
    }
}

} // namespace
} // namespace kelvane::cli
