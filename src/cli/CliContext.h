// What every command runs with: the settings store, the disks, a clock, the message boxes.
#pragma once

#include "cli/CliOptions.h"
#include "disk/PlatformKind.h"
#include "job/SettingsStore.h"
#include "platform/BiosSectorLibrary.h"
#include "platform/Clock.h"
#include "platform/DeviceMap.h"
#include "platform/MessageBox.h"
#include "platform/SqliteRegistry.h"

#include <stdexcept>
#include <string>

namespace kelvane::cli {

struct CliContext {
    explicit CliContext(const CliOptions& options);

    const CliOptions& options;
    SqliteRegistry registry;
    SettingsStore settings{registry};
    DeviceMap deviceMap;
    // How disks are read, by the rule discovery follows (the wizard takes it from discovery).
    PlatformKind platformKind;
    MissingBiosSectorLibrary biosLibrary;
    SystemClock clock;
    StderrMessageBox messages;
};

// A failure a command reports with one line and exit status 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A mistake in how a command was called: one line and exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int runSetup(CliContext& context);
int runReport(CliContext& context);
int runRecover(CliContext& context, bool contacts);
int runDemo(CliContext& context);

// The install folder from the settings; the default per-user folder when setup never ran.
std::filesystem::path installFolderOf(CliContext& context);
// Makes the install folder, where a run's report goes; a folder that cannot be made is said on
// stderr with the reason, and the run goes on (its report then says it could not be written).
void prepareReportFolder(const std::filesystem::path& folder);
int runDisks(CliContext& context);
int runPartitions(CliContext& context);
int runRepairMailbox(CliContext& context);
int runRepairAddressBook(CliContext& context);
int runRepairStore(CliContext& context);
int runUndelete(CliContext& context);
int runRescue(CliContext& context);
int runExport(CliContext& context);

} // namespace kelvane::cli
