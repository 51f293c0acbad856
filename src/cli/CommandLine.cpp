// The only file that includes CLI11: it is slow to compile.
#include "cli/CliOptions.h"
#include "cli/PlainDecimal.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace kelvane::cli {

namespace {

// The exit status for a call that cannot be run: a parse error or a missing command. Help and the
// version text leave with 0 instead.
constexpr int usageStatus = 2;

// Validators without a description: help shows only the value's plain name ("--disk N").
const CLI::Validator plainDecimal([](std::string& text) { return normalizePlainDecimal(text); },
                                  "");

// Both ends count, so 0 and 25 pass and 26 is refused while parsing. Use it together with
// `plainDecimal`: CLI11 puts a transform ahead of the checks, so the range is tested on the
// normalized text. The empty description keeps the bounds out of the help line.
CLI::Validator diskNumberRange() {
    return CLI::Range(0, 25).description("");
}

// Shared by the recover searches, undelete and rescue, so the three describe the same refusal in
// the same words.
constexpr const char* allowSameDiskHelp =
    "Write into --out even when it lies on the disk being read (its free space may still hold "
    "the deleted mails; refused otherwise)";

// Like the other builders here, this ties each option to a field of `options` by reference, and
// CLI11 writes the fields during the parse. `options` must therefore stay where it is until the
// parse has ended.
void addSetupCommand(CLI::App& app, CliOptions& options) {
    CLI::App* setup =
        app.add_subcommand("setup", "Choose the install folder and the wizard's language");
    // Both setup fields are std::optional and have no default here. An option that is not given
    // leaves its field empty, which is how the command can tell "keep the setting" from a new
    // value.
    setup
        ->add_option("--install-folder", options.setup.installFolder,
                     "Folder for report files (default: kept, else ~/.local/share/kelvane)")
        ->type_name("DIR");
    setup
        ->add_option("--language", options.setup.languageFile,
                     "Interface-text file: EnglishA.dat, FrenchA.dat, DutchA.dat or GermanA.dat "
                     "(default: kept, else the desktop's language)")
        ->type_name("FILE");
    // The callback just records which command was named. Nothing runs during the parse, so a
    // mistake later in the line is still reported before a command has done any work.
    setup->callback([&options] { options.command = Command::Setup; });
}

void addReportCommand(CLI::App& app, CliOptions& options) {
    CLI::App* report = app.add_subcommand("report", "Print the newest report");
    report->add_flag("--path", options.report.pathOnly, "Print only the report's path");
    report->callback([&options] { options.command = Command::Report; });
}

// Builds `recover` as a group with two searches under it. The group has no callback of its own, so
// naming it alone leaves the command at None.
void addRecoverCommands(CLI::App& app, CliOptions& options) {
    CLI::App* recover =
        app.add_subcommand("recover", "Search a disk's sectors for lost mails or contacts");
    // Zero is allowed so that a bare `recover` gets through CLI11 and is answered at the end of
    // parseCommandLine with the program's own message.
    recover->require_subcommand(0, 1);
    // Adds one search with the full set of options. Both searches write into the same
    // RecoverOptions, which works because one run takes at most one of them; the recorded command
    // tells them apart.
    const auto addSearch = [&](const char* name, const char* description, Command command) {
        CLI::App* search = recover->add_subcommand(name, description);
        RecoverOptions& recoverOptions = options.recover;
        search->add_option("--disk", recoverOptions.disk, "Disk number (default 0)")
            ->transform(plainDecimal)
            ->check(diskNumberRange())
            ->type_name("N");
        // Just the form of the number is checked here. Whether the disk has such a partition is
        // known only once its table has been read. Without the option the field stays empty, which
        // differs from any number given.
        CLI::Option* partition = search
                                     ->add_option("--partition", recoverOptions.partition,
                                                  "Search one partition (see `partitions`)")
                                     ->transform(plainDecimal)
                                     ->type_name("P");
        CLI::Option* start =
            search->add_option("--start", recoverOptions.firstSector, "First sector to search")
                ->transform(plainDecimal)
                ->type_name("S");
        // The end is exclusive: `--start 2048 --end 4096` names the sectors 2048 to 4095, 2048 of
        // them. The order of the two values is not compared here.
        CLI::Option* end =
            search
                ->add_option(
                    "--end", recoverOptions.limitSector,
                    "First sector after the range (default: the end of the disk or partition)")
                ->transform(plainDecimal)
                ->type_name("E");
        // CLI11 makes an exclusion hold both ways and returns the option it was called on, so this
        // chain bars --partition with --start and --partition with --end, in either order on the
        // line. --start and --end may still be given together or alone.
        partition->excludes(start)->excludes(end);
        // A required option is demanded only when its own subcommand was named, so the other
        // commands parse without it.
        search->add_option("--out", recoverOptions.outFolder, "Folder for the results")
            ->required()
            ->type_name("DIR");
        search->add_flag("--overwrite", recoverOptions.overwrite,
                         "Replace the files an earlier run left in --out (refused otherwise)");
        search->add_flag("--allow-same-disk", recoverOptions.allowSameDisk, allowSameDiskHelp);
        // `command` is captured by value because it is a parameter of addSearch and is gone by the
        // time the parse runs the callback. `options` belongs to parseCommandLine and is still
        // there, so a reference will do.
        search->callback([&options, command] { options.command = command; });
    };
    addSearch("mail", "Recover mails as numbered .eml files", Command::RecoverMail);
    addSearch("contacts", "Recover address books as numbered contact listings",
              Command::RecoverContacts);
}

void addDisksCommands(CLI::App& app, CliOptions& options) {
    CLI::App* disks = app.add_subcommand("disks", "List the disks with their geometry");
    disks->callback([&options] { options.command = Command::Disks; });
    CLI::App* partitions =
        app.add_subcommand("partitions", "List the partitions of a disk that can be searched");
    // This has its own field, apart from the disk number of recover, undelete and rescue. A
    // command has to read the struct that its builder filled.
    partitions->add_option("--disk", options.partitions.disk, "Disk number (default 0)")
        ->transform(plainDecimal)
        ->check(diskNumberRange())
        ->type_name("N");
    partitions->callback([&options] { options.command = Command::Partitions; });
}

void addDemoCommand(CLI::App& app, CliOptions& options) {
    CLI::App* demo = app.add_subcommand(
        "demo", "Build the sample disk image and recover its mails and contacts");
    // Not required, unlike --out elsewhere: DemoOptions already holds a folder, and it stays when
    // the option is missing.
    demo->add_option("--out", options.demo.outFolder,
                     "Folder for the image and the results (default out/demo)")
        ->type_name("DIR");
    demo->add_flag("--overwrite", options.demo.overwrite,
                   "Replace the image, store and results of an earlier demo (refused otherwise)");
    demo->callback([&options] { options.command = Command::Demo; });
}

// Shared by the mailbox and the store repair; an address book has no such choice. The match is
// exact, so `Include` is refused, and the command gets one of the three words. The default comes
// from RepairOptions and must be one of them too, since it does not pass through this check.
void addDeletedOption(CLI::App& command, RepairOptions& chosen) {
    command
        .add_option("--deleted", chosen.deleted,
                    "Mails the user deleted (the index still knows them): include, exclude or "
                    "only (default: include)")
        ->check(CLI::IsMember({"include", "exclude", "only"}).description(""))
        ->type_name("WHICH");
}

void addRepairCommands(CLI::App& app, CliOptions& options) {
    CLI::App* repair = app.add_subcommand("repair", "Repair IncrediMail's own files");
    repair->require_subcommand(0, 1);
    // All three repairs fill this one struct. What `source` means, a file or a store folder,
    // follows from the command that was recorded.
    RepairOptions& chosen = options.repair;

    CLI::App* mailbox = repair->add_subcommand(
        "mailbox", "List the mails of a mailbox (.imh or .imm) and save the chosen ones");
    // A name without dashes makes a positional argument. The path is stored as given; whether it
    // exists is not tested during the parse.
    mailbox->add_option("FILE", chosen.source, "Message index (.imh) or message file (.imm)")
        ->required();
    mailbox->add_option("--out", chosen.outputFolder, "Folder for the saved mails")
        ->required()
        ->type_name("DIR");
    // Kept as text: a malformed row list passes the parse and has to be dealt with by the command.
    mailbox
        ->add_option("--save", chosen.save,
                     "Rows to save: all, none, or row numbers such as 1,3-5 (default: none)")
        ->type_name("ROWS");
    addDeletedOption(*mailbox, chosen);
    mailbox->callback([&options] { options.command = Command::RepairMailbox; });

    CLI::App* addressBook = repair->add_subcommand(
        "addressbook", "List the contacts of an address book (.imb) and write their listing");
    addressBook->add_option("FILE", chosen.source, "Address book (.imb)")->required();
    addressBook->add_option("--out", chosen.outputFolder, "Folder for the contact listing")
        ->required()
        ->type_name("DIR");
    addressBook->callback([&options] { options.command = Command::RepairAddressBook; });

    CLI::App* store = repair->add_subcommand(
        "store", "Save every mail of a store folder (IncrediMail 1 mailboxes, or an IncrediMail 2 "
                 "database) into a copy of its folder tree");
    store->add_option("DIR", chosen.source, "The store folder")->required();
    store->add_option("--out", chosen.outputFolder, "Folder for the saved mails")
        ->required()
        ->type_name("DIR");
    addDeletedOption(*store, chosen);
    store->callback([&options] { options.command = Command::RepairStore; });
}

// The undelete and the rescue take the same choices.
void addDiskRunOptions(CLI::App& command, UndeleteOptions& chosen) {
    // The caller passes the struct to fill, so undelete and rescue keep separate values although
    // their options are the same. An option added here reaches both commands.
    command.add_option("--disk", chosen.disk, "Disk number (default 0)")
        ->transform(plainDecimal)
        ->check(diskNumberRange())
        ->type_name("N");
    command
        .add_option("--partition", chosen.partition,
                    "Read one partition (see `partitions`; default: the whole disk)")
        ->transform(plainDecimal)
        ->type_name("P");
    command.add_option("--out", chosen.outFolder, "Folder for the results")
        ->required()
        ->type_name("DIR");
    command.add_flag("--allow-same-disk", chosen.allowSameDisk, allowSameDiskHelp);
}

void addUndeleteCommand(CLI::App& app, CliOptions& options) {
    CLI::App* undelete = app.add_subcommand(
        "undelete", "Recover IncrediMail files, deleted or not, through the disk's file systems "
                    "and repair them into mails and contact listings");
    addDiskRunOptions(*undelete, options.undelete);
    undelete->callback([&options] { options.command = Command::Undelete; });
}

void addRescueCommand(CLI::App& app, CliOptions& options) {
    CLI::App* rescue = app.add_subcommand(
        "rescue", "Take every route to the mails and address books of a disk (its file systems, "
                  "then its sectors): each mail kept once, whole or damaged, with a manifest");
    addDiskRunOptions(*rescue, options.rescue);
    rescue->callback([&options] { options.command = Command::Rescue; });
}

void addExportCommand(CLI::App& app, CliOptions& options) {
    CLI::App* exportCommand = app.add_subcommand(
        "export", "Write complete .eml files, an mbox per mailbox, and the contacts as vCard "
                  "and CSV, for mail programs to import");
    exportCommand
        ->add_option("SOURCE", options.exportRun.source,
                     "A store file (.imh, .imm, .imb), a folder holding a store, or the output "
                     "folder of an earlier run")
        ->required();
    exportCommand->add_option("--out", options.exportRun.outFolder, "Folder for the export")
        ->required()
        ->type_name("DIR");
    // The transform settles the form of the number, but no list of code pages is checked here.
    exportCommand
        ->add_option("--codepage", options.exportRun.codePage,
                     "Code page of the address books' texts (default 1252)")
        ->transform(plainDecimal)
        ->type_name("N");
    exportCommand->callback([&options] { options.command = Command::Export; });
}

} // namespace

// Turns the arguments into CliOptions or an exit status, and prints help and usage errors itself.
// `options` is declared before `app` because the app holds references into it; it is moved out
// only after the last use of those references.
ParseResult parseCommandLine(int argc, char** argv) {
    CliOptions options;
    CLI::App app{"Kelvane for Incredimail: recovers IncrediMail mails and contacts", "kelvane"};
    // At most one command: a word that names none is left over and reported by name.
    app.require_subcommand(0, 1);
    app.add_option("--registry", options.registryFile, "Settings store file")->type_name("FILE");
    // Each use of the option adds to the list, so several images can be attached in one call.
    app.add_option("--image", options.images, "Disk image file to use as a disk (repeatable)")
        ->take_all()
        ->type_name("FILE");
    app.add_flag("--json", options.json, "Print machine-readable results");
    app.set_version_flag("--version", std::string("kelvane ") + KELVANE_VERSION,
                         "Print the version and exit");
    // The global options are taken after the command too ("recover mail --out X --json"):
    // the commands made from here on pass what they do not know up to the program.
    app.fallthrough();

    addSetupCommand(app, options);
    addReportCommand(app, options);
    addDemoCommand(app, options);
    // The subcommands inside the recover and repair groups inherit the fallthrough from their
    // group, so `--json` after `recover mail` climbs two levels to reach the program.
    addRecoverCommands(app, options);
    addDisksCommands(app, options);
    addRepairCommands(app, options);
    addUndeleteCommand(app, options);
    addRescueCommand(app, options);
    addExportCommand(app, options);

    // Help and version requests arrive as exceptions too, and CLI11 derives them from ParseError.
    // Their handlers must stand before the general one, or `--help` would be printed as an error
    // with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // CLI11 hands this on to the subcommand that was named, so `kelvane recover --help` shows
        // the help of recover.
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForAllHelp& help) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        // The fixed status replaces CLI11's own exit codes, which differ from error to error.
        std::cerr << "kelvane: " << error.what() << " (see kelvane --help)\n";
        return {std::nullopt, usageStatus};
    }
    // No callback ran, so either nothing was named or just a group such as `recover` or `repair`.
    if (options.command == Command::None) {
        std::string chosen; // "recover" when only the group was named
        // get_subcommands() gives the subcommands that were parsed, not those that exist. For
        // `kelvane recover` the first pass adds "recover" and the next level is empty, so the
        // message says "recover needs a subcommand". For a bare `kelvane` the loop body is not
        // entered and `chosen` stays empty.
        for (const CLI::App* level = &app; !level->get_subcommands().empty();
             level = level->get_subcommands().front()) {
            chosen += (chosen.empty() ? "" : " ") + level->get_subcommands().front()->get_name();
        }
        std::cerr << "kelvane: "
                  << (chosen.empty() ? "a command is required" : chosen + " needs a subcommand")
                  << " (see kelvane --help)\n";
        return {std::nullopt, usageStatus};
    }
    return {std::move(options), 0};
}

} // namespace kelvane::cli
