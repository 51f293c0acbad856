#include "cli/RepairPaths.h"

#include "cli/CliContext.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace kelvane::cli {

namespace {

bool hasExtension(const std::filesystem::path& file, std::string_view extension) {
    const std::string name = file.filename().string();
    return name.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(),
                      name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

} // namespace

void checkRepairPaths(RepairKind kind, const std::filesystem::path& source,
                      const std::filesystem::path& outputFolder) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error)) {
        throw CommandError("the source file " + source.string() + " does not exist");
    }
    const bool rightExtension = kind == RepairKind::AddressBook
                                    ? hasExtension(source, ".imb")
                                    : hasExtension(source, ".imh") || hasExtension(source, ".imm");
    if (!rightExtension) {
        throw UsageError(kind == RepairKind::AddressBook
                             ? "the address book must be an .imb file: " + source.string()
                             : "the mailbox must be an .imh or .imm file: " + source.string());
    }
    if (outputFolder.empty()) {
        throw UsageError("--out needs a folder");
    }
    if (!std::filesystem::exists(outputFolder, error)) {
        std::filesystem::create_directories(outputFolder, error);
    }
    if (!std::filesystem::is_directory(outputFolder, error)) {
        throw CommandError("cannot create the output folder " + outputFolder.string());
    }
    // The repaired file would be the source itself: the output folder is the source's folder.
    const std::filesystem::path sourceFolder =
        source.has_parent_path() ? source.parent_path() : std::filesystem::path(".");
    if (std::filesystem::equivalent(sourceFolder, outputFolder, error)) {
        throw UsageError("the output folder must not be the folder of the source file");
    }
    std::ifstream readable(source, std::ios::binary);
    if (!readable) {
        throw CommandError("cannot read the source file " + source.string());
    }
}

void fillRepairJob(RecoveryJob& job, RepairKind kind, const std::filesystem::path& source,
                   const std::filesystem::path& outputFolder, std::string installFolder) {
    const bool addressBook = kind == RepairKind::AddressBook;
    chooseMode(job,
               addressBook ? RecoveryMode::RepairAddressBook : RecoveryMode::RepairIncredimailFile);
    job.sourcePath = source.string();
    job.repairedFilePath = (outputFolder / source.filename()).string();
    job.installFolder = std::move(installFolder);
}

} // namespace kelvane::cli
