// What the command line asked for, as plain data. Parsing fills it; the commands read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::cli {

enum class Command { None, Setup, Report, RepairMailbox, RepairAddressBook };

struct SetupOptions {
    std::optional<std::filesystem::path> installFolder;
    std::string languageFile = "EnglishA.dat";
};

struct ReportOptions {
    bool pathOnly = false;
};

struct RepairOptions {
    std::filesystem::path source;       // .imh, .imm or .imb
    std::filesystem::path outputFolder; // created when missing
    std::string save = "none";          // mailbox only: "all", "none" or rows such as "1,3-5"
};

struct CliOptions {
    std::optional<std::filesystem::path> registryFile;
    std::vector<std::filesystem::path> images;
    bool json = false;
    Command command = Command::None;
    SetupOptions setup;
    ReportOptions report;
    RepairOptions repair;
};

// The outcome of parsing: either options to run, or an exit status to leave with at once
// (help printed: 0; bad usage, message printed: 2).
struct ParseResult {
    std::optional<CliOptions> options;
    int exitStatus = 0;
};

ParseResult parseCommandLine(int argc, char** argv);

} // namespace kelvane::cli
