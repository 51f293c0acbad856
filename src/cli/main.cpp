// kelvane: the recovery engine for scripts and rescue systems.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "cli/TextTable.h"

#include <iostream>

namespace {

// Hands the context to the function of the chosen command and returns its exit status. The switch
// has no default label, so a compiler that checks enum switches can report a command that was not
// added here.
int runCommand(kelvane::cli::CliContext& context) {
    using kelvane::cli::Command;
    switch (context.options.command) {
    case Command::Setup:
        return kelvane::cli::runSetup(context);
    case Command::Report:
        return kelvane::cli::runReport(context);
    case Command::RecoverMail:
        return kelvane::cli::runRecover(context, false);
    case Command::RecoverContacts:
        return kelvane::cli::runRecover(context, true);
    case Command::Disks:
        return kelvane::cli::runDisks(context);
    case Command::Partitions:
        return kelvane::cli::runPartitions(context);
    case Command::Demo:
        return kelvane::cli::runDemo(context);
    case Command::RepairMailbox:
        return kelvane::cli::runRepairMailbox(context);
    case Command::RepairAddressBook:
        return kelvane::cli::runRepairAddressBook(context);
    case Command::RepairStore:
        return kelvane::cli::runRepairStore(context);
    case Command::Undelete:
        return kelvane::cli::runUndelete(context);
    case Command::Rescue:
        return kelvane::cli::runRescue(context);
    case Command::Export:
        return kelvane::cli::runExport(context);
    case Command::None:
        break;
    }
    // Reached when no command was chosen; the status is the same 2 that a usage error gives.
    return 2;
}

// One line on stderr, escaped (messages name files from disks), and under --json the same
// error as a JSON object on stdout, so that a script reading stdout learns of it too.
int failWith(const kelvane::cli::CliOptions& options, const char* what, int status) {
    std::cerr << "kelvane: " << kelvane::cli::printableText(what) << '\n';
    if (options.json) {
        std::cout << kelvane::cli::JsonObject().field("error", what).str() << '\n';
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const kelvane::cli::ParseResult parsed = kelvane::cli::parseCommandLine(argc, argv);
    // Without options there is nothing to run, and the parser has already settled the exit status.
    if (!parsed.options) {
        return parsed.exitStatus;
    }
    try {
        // Built inside the try, so an exception while setting up the context is reported like one
        // from the command. The parsed options live outside it, as the handlers still read them.
        kelvane::cli::CliContext context(*parsed.options);
        return runCommand(context);
    } catch (const kelvane::cli::UsageError& error) {
        return failWith(*parsed.options, error.what(), 2);
    } catch (const std::exception& error) {
        return failWith(*parsed.options, error.what(), 1);
    }
}
