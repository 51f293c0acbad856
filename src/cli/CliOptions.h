// What the command line asked for, as plain data. Parsing fills it; the commands read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::cli {

enum class Command {
    None,
    Setup,
    Report,
    Disks,
    Partitions,
    RecoverMail,
    RecoverContacts,
    Demo,
    RepairMailbox,
    RepairAddressBook,
    RepairStore,
    Undelete,
    Rescue,
    Export,
};

// What is not given keeps its setting; a setting never made takes its default.
struct SetupOptions {
    std::optional<std::filesystem::path> installFolder;
    std::optional<std::string> languageFile;
};

struct ReportOptions {
    bool pathOnly = false;
};

struct RecoverOptions {
    int disk = 0;
    std::optional<int> partition; // a partition number as `kelvane partitions` lists it
    std::optional<std::uint64_t> firstSector;
    std::optional<std::uint64_t> limitSector; // --end: the first sector after the range
    std::filesystem::path outFolder;
    bool overwrite = false;     // replace the files of an earlier run in --out
    bool allowSameDisk = false; // --out may lie on the disk being read
};

struct UndeleteOptions {
    int disk = 0;
    std::optional<int> partition; // a partition number as `kelvane partitions` lists it
    std::filesystem::path outFolder;
    bool allowSameDisk = false; // --out may lie on the disk being read
};

struct PartitionsOptions {
    int disk = 0;
};

struct DemoOptions {
    std::filesystem::path outFolder = "out/demo";
    bool overwrite = false; // replace the image, store and results of an earlier demo
};

struct RepairOptions {
    std::filesystem::path source;       // .imh, .imm or .imb; a store folder
    std::filesystem::path outputFolder; // created when missing
    std::string save = "none";          // mailbox only: "all", "none" or rows such as "1,3-5"
    std::string deleted = "include";    // mailbox and store: "include", "exclude" or "only"
};

struct ExportCommandOptions {
    std::filesystem::path source;    // a store file, a folder holding stores, or a run's output
    std::filesystem::path outFolder; // created when missing
    int codePage = 1252;             // of the address books' texts
};

struct CliOptions {
    std::optional<std::filesystem::path> registryFile;
    std::vector<std::filesystem::path> images;
    bool json = false;
    Command command = Command::None;
    SetupOptions setup;
    ReportOptions report;
    RecoverOptions recover;
    PartitionsOptions partitions;
    DemoOptions demo;
    RepairOptions repair;
    UndeleteOptions undelete;
    UndeleteOptions rescue; // the same choices: a disk or a partition, and the output folder
    ExportCommandOptions exportRun;
};

// The outcome of parsing: either options to run, or an exit status to leave with at once
// (help printed: 0; bad usage, message printed: 2).
struct ParseResult {
    std::optional<CliOptions> options;
    int exitStatus = 0;
};

ParseResult parseCommandLine(int argc, char** argv);

} // namespace kelvane::cli
