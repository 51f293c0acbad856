// The only file that includes CLI11: it is slow to compile.
#include "cli/CliOptions.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace kelvane::cli {

namespace {

constexpr int usageStatus = 2;

void addSetupCommand(CLI::App& app, CliOptions& options) {
    CLI::App* setup = app.add_subcommand("setup", "Install the resources and write the settings");
    setup->add_option("--install-folder", options.setup.installFolder,
                      "Folder for resources and report files");
    setup->add_option("--language", options.setup.languageFile,
                      "Interface-text file: EnglishA.dat, FrenchA.dat, DutchA.dat or GermanA.dat");
    setup->callback([&options] { options.command = Command::Setup; });
}

void addReportCommand(CLI::App& app, CliOptions& options) {
    CLI::App* report = app.add_subcommand("report", "Print the newest report");
    report->add_flag("--path", options.report.pathOnly, "Print only the report's path");
    report->callback([&options] { options.command = Command::Report; });
}

void addRepairCommands(CLI::App& app, CliOptions& options) {
    CLI::App* repair = app.add_subcommand("repair", "Repair IncrediMail's own files");
    repair->require_subcommand(1);
    RepairOptions& chosen = options.repair;

    CLI::App* mailbox = repair->add_subcommand(
        "mailbox", "List the mails of a mailbox (.imh or .imm) and save the chosen ones");
    mailbox->add_option("FILE", chosen.source, "Message index (.imh) or message file (.imm)")
        ->required();
    mailbox->add_option("--out", chosen.outputFolder, "Folder for the saved mails")->required();
    mailbox->add_option("--save", chosen.save,
                        "Rows to save: all, none, or row numbers such as 1,3-5 (default: none)");
    mailbox->callback([&options] { options.command = Command::RepairMailbox; });

    CLI::App* addressBook = repair->add_subcommand(
        "addressbook", "List the contacts of an address book (.imb) and write their listing");
    addressBook->add_option("FILE", chosen.source, "Address book (.imb)")->required();
    addressBook->add_option("--out", chosen.outputFolder, "Folder for the contact listing")
        ->required();
    addressBook->callback([&options] { options.command = Command::RepairAddressBook; });
}

} // namespace

ParseResult parseCommandLine(int argc, char** argv) {
    CliOptions options;
    CLI::App app{"Kelvane for Incredimail: recovers IncrediMail mails and contacts", "kelvane"};
    app.require_subcommand(1);
    app.add_option("--registry", options.registryFile, "Settings store file");
    app.add_option("--image", options.images, "Disk image file to use as a disk (repeatable)")
        ->take_all();
    app.add_flag("--json", options.json, "Print machine-readable results");

    addSetupCommand(app, options);
    addReportCommand(app, options);
    addRepairCommands(app, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForAllHelp& help) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        std::cerr << "kelvane: " << error.what() << " (see kelvane --help)\n";
        return {std::nullopt, usageStatus};
    }
    return {std::move(options), 0};
}

} // namespace kelvane::cli
