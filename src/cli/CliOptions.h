// What the command line asked for, as plain data. Parsing fills it; the commands read it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::cli {

enum class Command { None, Setup, Report, Disks, Partitions };

struct SetupOptions {
    std::optional<std::filesystem::path> installFolder;
    std::string languageFile = "EnglishA.dat";
};

struct ReportOptions {
    bool pathOnly = false;
};

struct PartitionsOptions {
    int disk = 0;
};

struct CliOptions {
    std::optional<std::filesystem::path> registryFile;
    std::vector<std::filesystem::path> images;
    bool json = false;
    Command command = Command::None;
    SetupOptions setup;
    ReportOptions report;
    PartitionsOptions partitions;
};

// The outcome of parsing: either options to run, or an exit status to leave with at once
// (help printed: 0; bad usage, message printed: 2).
struct ParseResult {
    std::optional<CliOptions> options;
    int exitStatus = 0;
};

ParseResult parseCommandLine(int argc, char** argv);

} // namespace kelvane::cli
