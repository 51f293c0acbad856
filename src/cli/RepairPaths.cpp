/*
 * Decides whether a repair may start with the given source and output folder, and copies the
 * accepted paths into the job. The checks run from the cheapest to those that touch the disk and
 * throw at the first problem, so the caller goes on only when all have passed. Filling the job
 * checks nothing itself, so the checks have to run before it.
 */
#include "cli/RepairPaths.h"

#include "cli/CliContext.h"
#include "platform/FolderPath.h"
#include "platform/ReadOnlyFile.h"
#include "repair/SourceStore.h"

#include <algorithm>
#include <cctype>

namespace kelvane::cli {

namespace {

// Compares the end of the file name, so "Inbox.IMM" matches ".imm", and so does a file named just
// ".imm". The length is tested first, because stepping back from the end of a shorter name would
// go before its start.
bool hasExtension(const std::filesystem::path& file, std::string_view extension) {
    const std::string name = file.filename().string();
    return name.size() >= extension.size() &&
           std::equal(extension.begin(), extension.end(),
                      name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char a, char b) {
                          // The casts matter for letters outside ASCII: tolower is undefined for a
                          // negative char other than EOF.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

} // namespace

void checkRepairPaths(RepairKind kind, const std::filesystem::path& source,
                      const std::filesystem::path& outputFolder) {
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as existing here and
    // is left to the next check. With the error code nothing is thrown, and a path that cannot be
    // examined is reported as not existing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(source, error))) {
        throw CommandError("the source file " + source.string() + " does not exist");
    }
    if (const std::optional<std::string> problem = regularFileProblem(source)) {
        throw CommandError("the source file " + *problem);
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
    // Checked before the folder is made, and again once it exists and links resolve to it.
    if (const std::optional<std::string> problem = outputFolderProblem(source, outputFolder)) {
        throw UsageError(*problem);
    }
    if (const std::optional<std::string> problem = createFolderPath(outputFolder)) {
        throw CommandError("cannot create the output folder " + outputFolder.string() + ": " +
                           *problem);
    }
    if (const std::optional<std::string> problem = outputFolderProblem(source, outputFolder)) {
        throw UsageError(*problem);
    }
    std::string failure;
    // Opened just to learn whether it can be read; the result is dropped at once. As the last
    // check, it can fail after the output folder has been created.
    if (!ReadOnlyFile::open(source, &failure)) {
        throw CommandError("cannot read the source file " + failure);
    }
}

// Any word other than "exclude" and "only" means Include, so a misspelled one would not be noticed
// here.
DeletedMails deletedMailsRule(std::string_view choice) {
    return choice == "exclude" ? DeletedMails::Exclude
           : choice == "only"  ? DeletedMails::Only
                               : DeletedMails::Include;
}

void fillRepairJob(RecoveryJob& job, RepairKind kind, const std::filesystem::path& source,
                   const std::filesystem::path& outputFolder, std::string installFolder) {
    const bool addressBook = kind == RepairKind::AddressBook;
    chooseMode(job,
               addressBook ? RecoveryMode::RepairAddressBook : RecoveryMode::RepairIncredimailFile);
    job.sourcePath = source.string();
    job.repairFolder = outputFolder.string();
    // Only the source's file name is carried over: Inbox.imm with the output folder Out gives
    // Out/Inbox.imm. The path is put together here, and no file is created.
    job.repairedFilePath = (outputFolder / source.filename()).string();
    job.repairKind = addressBook ? "ADDRESS_EXTRACT" : "REPAIR";
    job.installFolder = std::move(installFolder);
}

} // namespace kelvane::cli
