// kelvane: the recovery engine for scripts and rescue systems.
#include "cli/CliContext.h"

#include <iostream>

namespace {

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
    case Command::Undelete:
        return kelvane::cli::runUndelete(context);
    case Command::None:
        break;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const kelvane::cli::ParseResult parsed = kelvane::cli::parseCommandLine(argc, argv);
    if (!parsed.options) {
        return parsed.exitStatus;
    }
    try {
        kelvane::cli::CliContext context(*parsed.options);
        return runCommand(context);
    } catch (const kelvane::cli::UsageError& error) {
        std::cerr << "kelvane: " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "kelvane: " << error.what() << '\n';
        return 1;
    }
}
