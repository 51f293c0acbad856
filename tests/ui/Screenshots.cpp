// Saves a picture of every step and dialog of the wizard into a folder, the translated steps
// once per language, at the default font or (with "large") at a large one, for people to look
// at. The names say what each shows and at which font. Runs offscreen over the test disks; the
// search step runs a real search over the sample disk, and since a search ends the program, it
// comes last.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/IconButton.h"
#include "controls/PercentProgressBar.h"
#include "job/RecoveryMode.h"
#include "platform/OutputFolder.h"
#include "platform/SqliteRegistry.h"
#include "raw/SampleImage.h"
#include "support/FakeDevices.h"
#include "ui/AboutBox.h"
#include "ui/CommonCommands.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/FirstStep.h"
#include "ui/MessageBoxWidth.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/RescueStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"
#include "ui/TelephonicBox.h"
#include "ui/UnreadableDisks.h"
#include "ui/WizardFlow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Where the pictures go and what every name ends in: the font they were drawn at.
struct Pictures {
    QDir folder;
    QString fontName;
    // Starts true and is only ever cleared, by save() or by the callers' &=, so one failure
    // anywhere lasts until the exit status is made from it.
    bool saved = true;

    // Shows the widget, waits until it is on screen, and writes what it draws. The wait runs the
    // event loop, so timers, workers and signal handlers go on meanwhile, and handlers that call
    // this must guard against being entered again. The widget stays visible afterwards; hiding it
    // is up to the caller.
    void save(QWidget& widget, const QString& what) {
        widget.show();
        if (!QTest::qWaitForWindowExposed(&widget)) {
            std::cerr << "not shown: " << what.toStdString() << '\n';
        }
        // For instance "about-box" at the default font becomes about-box-default-font.png in the
        // folder.
        const QString file =
            folder.filePath(what + QLatin1Char('-') + fontName + QStringLiteral(".png"));
        if (!widget.grab().save(file)) {
            std::cerr << "cannot write " << file.toStdString() << '\n';
            saved = false;
            return;
        }
        std::cout << file.toStdString() << '\n';
    }
};

// The large font of the pictures, as the caption test uses it.
constexpr int largePointSize = 15;

// Takes the part before the first dot, drops its last character and lowers the case: a file called
// German1.txt would give "german". That part must have at least one character, as chopped(1) needs
// one to drop.
QString languageName(std::string_view languageFile) {
    return QString::fromUtf8(languageFile).section(QLatin1Char('.'), 0, 0).chopped(1).toLower();
}

// The wizard over the real disk engine: the sample disk image is disk 0 and an empty image
// without a partition table disk 1, found by the probe helper from the install folder.
struct EngineWizard {
    // The members are built in the order they are declared, not in the order written here. The
    // context takes the settings and disks of this struct in place of the fixture's own, and the
    // fixture's job, state, texts, prompts, shell and process end, so changes made through
    // `wizard` reach the steps.
    explicit EngineWizard(const std::vector<std::filesystem::path>& images)
        : registry(wizard.installFolder / "registry.sqlite"), settings(registry),
          disks(makeEngineDiskCatalog(settings, DeviceMap::ofImages(images),
                                      wizard.installFolder / "registry.sqlite", messages)),
          context{wizard.job,   wizard.state,   settings,     *disks,
                  wizard.texts, wizard.prompts, wizard.shell, wizard.processEnd} {
        // The fixture wrote its install folder to its own settings only; this store is a separate
        // one and needs the value again.
        settings.writeProductSetting(installFolderValue, wizard.installFolder.path().string());
        const std::filesystem::path report = wizard.installFolder / "1.txt";
        test::writeWholeFile(report, "a report");
        // Points the report value to a file that exists.
        settings.writeProductSetting(reportFileValue, report.string());
    }

    // Stays first: the registry file lies in this fixture's install folder, so the folder must be
    // there before the registry is opened and must outlast it. Likewise `settings` and `messages`
    // come before `disks`, which is built from them, and `context` before `flow`.
    test::WizardFixture wizard;
    SqliteRegistry registry;
    SettingsStore settings;
    test::RecordingMessageBox messages;
    std::unique_ptr<DiskCatalog> disks;
    WizardContext context;
    WizardFlow flow{context};
};

// The four steps whose captions come from the language files, in every language.
void drawTranslatedSteps(Pictures& pictures, const std::filesystem::path& sampleDisk,
                         const std::filesystem::path& emptyDisk) {
    for (std::string_view language : languageFileNames) {
        const QString name = languageName(language);
        // A new engine for each language, so that the wizard depth and disk number set further
        // down do not carry over to the next first step.
        EngineWizard engine({sampleDisk, emptyDisk});
        test::WizardFixture& wizard = engine.wizard;
        // Set before the step is built, so that its captions are made in this language.
        wizard.setLanguage(language);
        FirstStep step(engine.context);
        pictures.save(step, QStringLiteral("first-step-") + name);
        // The extra states are drawn for the first language in the list only.
        if (language == languageFileNames[0]) {
            step.frame().menu->action(32781)->trigger();
            test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
            pictures.save(step, QStringLiteral("first-step-") + name + "-disk1-address-book");
            // The icon buttons while focused and while the mouse is over one.
            step.activateWindow();
            // A widget shows keyboard focus only in an active window, hence the activation before
            // this.
            step.frame().exitButton->setFocus();
            // The hover is made by sending the enter event straight to the button, so no real
            // pointer has to move there.
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(step.frame().reportButton, &enter);
            pictures.save(step, QStringLiteral("first-step-") + name +
                                    "-exit-button-focused-report-button-hovered");
            // Ends the hover again, as no pointer will leave the button by itself.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(step.frame().reportButton, &leave);
        }
        // The state in which the partition step is built: one step into the wizard, with disk 0,
        // the sample disk, chosen.
        wizard.state.wizardDepth = 1;
        wizard.job.diskNumber = 0;
        PartitionStep partition(engine.context);
        // Shown before the click, because clickItem aims at the item's place in the tree, which
        // needs a laid-out window.
        partition.show();
        test::clickItem(partition.diskTree(), QStringLiteral("Partition - 1 ( FAT32 )"));
        pictures.save(partition, QStringLiteral("partition-step-") + name);
        partition.hide();
        step.hide();

        for (const bool contacts : {false, true}) {
            // A plain fixture is used here, without the disk engine. Its shell answers the folder
            // chooser with chosenFolder, so runBrowse() fills in the path without opening a
            // dialog.
            test::WizardFixture plain;
            plain.setLanguage(language);
            chooseMode(plain.job, contacts ? RecoveryMode::RecoverAddressBook
                                           : RecoveryMode::RecoverAndRepair);
            plain.shell.chosenFolder = QStringLiteral("/home/user/Recovered mails");
            SavingPathStep savingPath(plain.context);
            savingPath.runBrowse();
            pictures.save(savingPath, QStringLiteral("saving-path-step-") + name +
                                          (contacts ? "-address-book" : "-mail"));
            savingPath.hide();
        }
    }
}

// Draws the repair paths step in each language, once per kind of file. The store has to be written
// before this is called, as the chosen source is a file in it.
void drawRepairPathsSteps(Pictures& pictures, const std::filesystem::path& store) {
    for (std::string_view language : languageFileNames) {
        for (const bool contacts : {false, true}) {
            test::WizardFixture wizard;
            wizard.setLanguage(language);
            chooseMode(wizard.job, contacts ? RecoveryMode::RepairAddressBook
                                            : RecoveryMode::RepairIncredimailFile);
            // Must be set before runSourceBrowse(), which gets this path from the shell in place
            // of a file dialog.
            wizard.shell.chosenFile = QString::fromStdString(
                (store / (contacts ? "Contacts.imb" : "Inbox.imh")).string());
            RepairPathsStep paths(wizard.context);
            paths.runSourceBrowse();
            pictures.save(paths, QStringLiteral("repair-paths-step-") + languageName(language) +
                                     (contacts ? "-address-book" : "-mail"));
            paths.hide();
        }
    }
}

// The boxes and messages, which are in English whatever the language.
void drawBoxes(Pictures& pictures) {
    test::WizardFixture wizard;
    // The about box takes its owner text from these values. Setting them, and passing
    // PlatformKind::NT to match the Windows NT key, gives the same picture on every machine.
    wizard.settings.writeSetting(RootKey::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                 "RegisteredOwner", "Ada Owner");
    wizard.settings.writeSetting(RootKey::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                 "RegisteredOrganization", "Kelvane Testing Limited");
    AboutBox about(registeredOwnerText(wizard.settings, PlatformKind::NT), nullptr);
    pictures.save(about, QStringLiteral("about-box"));
    TelephonicBox telephonic(nullptr);
    pictures.save(telephonic, QStringLiteral("telephonic-box"));
    // Builds a real message box, since the fixture's prompter only records texts and has nothing
    // to draw. A question gets Yes and No, anything else a single OK. keepLinesWhole() runs before
    // the box is shown.
    const auto message = [&](QMessageBox::Icon icon, const QString& text, const QString& what) {
        QMessageBox box(icon, QStringLiteral("Kelvane for Incredimail"), text,
                        icon == QMessageBox::Question ? QMessageBox::Yes | QMessageBox::No
                                                      : QMessageBox::Ok);
        keepLinesWhole(box);
        pictures.save(box, what);
    };
    message(QMessageBox::Question, exitQuestion(47), QStringLiteral("exit-question"));
    message(QMessageBox::Question,
            QStringLiteral("Path :- /home/user/Recovered mails doesn't exists. Do you want to "
                           "create this path ?"),
            QStringLiteral("create-folder-question"));
    message(QMessageBox::Question, QString::fromUtf8(stopSearchQuestion),
            QStringLiteral("stop-question"));
    message(QMessageBox::Information, QStringLiteral("2 Attachment(s) saved successfully     "),
            QStringLiteral("attachments-saved-message"));
    message(QMessageBox::Information, QStringLiteral("3 Mail(s) saved successfully           "),
            QStringLiteral("mails-saved-message"));
    message(QMessageBox::Information,
            wizard.context.text(Text::mailProgramFilesIn)
                    .arg(QStringLiteral("/home/user/Recovered mails/for-mail-programs")) +
                QStringLiteral("\n\n") + wizard.context.text(Text::thunderbirdImport),
            QStringLiteral("mail-program-files-message"));
    message(
        QMessageBox::Information,
        wizard.context.text(Text::folderNotShown).arg(QStringLiteral("/home/user/Recovered mails")),
        QStringLiteral("results-folder-not-shown-message"));
    // The text is not written out here but taken from tellUnreadableDisks() itself: the scripted
    // prompter records it and returns at once, and the recorded text is then drawn in a real box.
    // At least one message must have been told for at(0) to succeed.
    test::ScriptedPrompter told;
    std::ostringstream err;
    tellUnreadableDisks(
        {{0, "/dev/sda", "no read permission"}, {1, "/home/user/missing.img", "it does not exist"}},
        err, told, QStringLiteral("Kelvane for Incredimail"));
    message(QMessageBox::Information, told.shown.at(0).text,
            QStringLiteral("unreadable-disks-message"));
    // The command object is gone after this statement and hands back no window, so the help viewer
    // is looked up by its object name among the top-level widgets.
    CommonCommands(wizard.context).showHelp();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("helpViewer")) {
            pictures.save(*window, QStringLiteral("help"));
            window->close();
        }
    }
}

// The results dialog over the sample store: while it lists, with ticked rows after it, and in
// the address book mode.
void drawResults(Pictures& pictures, const std::filesystem::path& store,
                 const std::filesystem::path& outputs) {
    for (const bool contacts : {false, true}) {
        test::WizardFixture wizard;
        chooseMode(wizard.job, contacts ? RecoveryMode::RepairAddressBook
                                        : RecoveryMode::RepairIncredimailFile);
        // The mode, the source file, the output folder and the repair kind have to agree:
        // Contacts.imb goes with the address book, Inbox.imh with mails.
        wizard.job.sourcePath = (store / (contacts ? "Contacts.imb" : "Inbox.imh")).string();
        wizard.job.repairFolder = (outputs / (contacts ? "contacts" : "mails")).string();
        wizard.job.repairKind = contacts ? "ADDRESS_EXTRACT" : "REPAIR";
        wizard.job.installFolder = wizard.installFolder.path().string();
        // The dialog's output folder is made beforehand, a separate one for each kind.
        std::filesystem::create_directories(wizard.job.repairFolder);
        ResultsDialog results(wizard.context);
        // Starting as true in the address book mode means that the picture taken while listing is
        // made for mails only.
        bool grabbedListing = contacts;
        // Connected before the dialog is shown, so that no inserted row is missed.
        QObject::connect(results.list()->model(), &QAbstractItemModel::rowsInserted, &results, [&] {
            // Rows are filled right after they are inserted: wait for two.
            if (!grabbedListing && results.list()->rowCount() >= 3) {
                // Set before saving: save() runs the event loop, where further rows may arrive and
                // enter this handler again.
                grabbedListing = true;
                pictures.save(results, QStringLiteral("results-dialog-repairing"));
            }
        });
        results.show();
        const QString done = contacts ? QStringLiteral("&Show Data") : QStringLiteral("&Save Data");
        // The main button's caption changes when the work is done. If that takes more than 10
        // seconds the run counts as failed, but the remaining pictures are still drawn.
        pictures.saved &=
            QTest::qWaitFor([&] { return results.mainButton()->text() == done; }, 10000);
        if (!contacts) {
            // Row 1 stays unticked, so the picture shows both states. The sample store has to give
            // at least four rows, as item() returns null for a missing one.
            for (const int row : {0, 2, 3}) {
                results.list()->item(row, 0)->setCheckState(Qt::Checked);
            }
        }
        pictures.save(results, contacts ? QStringLiteral("results-dialog-address-book")
                                        : QStringLiteral("results-dialog-ticked"));
        results.runClose();
    }
}

// Finding everything over the sample disk, in every language: while the sectors are searched,
// and its summary at the end.
void drawRescueSteps(Pictures& pictures) {
    for (std::string_view language : languageFileNames) {
        test::TempDir temp;
        const std::filesystem::path image = temp / "disk.img";
        writeSampleImage(image);
        // Growing the file fills it with zeros: the sample takes the first quarter and the other
        // three are empty. The longer search leaves time to catch it running.
        std::filesystem::resize_file(image, 4 * sampleImageSectors * 512);
        std::filesystem::create_directories(temp / "found");
        EngineWizard engine({image});
        test::WizardFixture& wizard = engine.wizard;
        wizard.setLanguage(language);
        chooseMode(wizard.job, RecoveryMode::FindEverything);
        wizard.job.partitionLabel = "Complete Disk";
        // Covers exactly the enlarged image, in sectors of 512 bytes; change it together with the
        // resize above.
        wizard.job.range = {0, 4 * sampleImageSectors};
        wizard.job.savePath = (temp / "found").string();
        wizard.job.installFolder = wizard.installFolder.path().string();
        const QString name = languageName(language);
        RescueStep rescue(engine.context);
        bool grabbedRunning = false;
        QObject::connect(
            rescue.progressBar(), &QProgressBar::valueChanged, &rescue, [&](int value) {
                // The test is for 40 or more, not equality, as the bar may skip values. The flag
                // is set before saving because save() runs the event loop, which can deliver the
                // next value to this handler.
                if (!grabbedRunning && value >= 40) {
                    grabbedRunning = true;
                    pictures.save(rescue, QStringLiteral("rescue-step-running-") + name);
                }
            });
        rescue.show();
        // The close button becoming visible marks the end of the search; up to 60 seconds are
        // allowed.
        pictures.saved &= QTest::qWaitFor([&] { return rescue.closeButton()->isVisible(); }, 60000);
        // A search that ended without a picture of it running counts as a failure too.
        pictures.saved &= grabbedRunning;
        pictures.save(rescue, QStringLiteral("rescue-step-summary-") + name);
        rescue.hide();
    }
}

} // namespace

// Draws the pictures group by group and exits with 2 for wrong arguments, 0 when every recorded
// result was good, and 1 otherwise. The order matters at the end: the search step ends the
// process, so nothing can follow it.
int main(int argc, char** argv) {
    // Comes before the arguments are counted, because QApplication takes Qt's own options, such as
    // -platform, out of argc and argv.
    QApplication application(argc, argv);
    const bool large = argc == 3 && std::string_view(argv[2]) == "large";
    if (argc < 2 || argc > 3 || (argc == 3 && !large)) {
        std::cerr << "usage: kelvane-screenshots FOLDER [large]\n";
        return 2;
    }
    // Set before any window is built, so that all of them are laid out with the large font.
    if (large) {
        QFont font = QApplication::font();
        font.setPointSize(largePointSize);
        QApplication::setFont(font);
    }
    Pictures pictures{QDir(QString::fromLocal8Bit(argv[1])),
                      large ? QStringLiteral("large-font") : QStringLiteral("default-font")};
    // Creates the folder itself, with any missing parents; one that exists already is fine.
    pictures.folder.mkpath(QStringLiteral("."));

    test::TempDir images;
    const std::filesystem::path sampleDisk = images / "sample-disk.img";
    writeSampleImage(sampleDisk);
    const std::filesystem::path emptyDisk = images / "empty-disk.img";
    test::writeWholeFile(emptyDisk, "");
    // 100 << 20 is 104857600 bytes, or 204800 sectors of 512. Resizing leaves them all zero, hence
    // a disk without a partition table.
    std::filesystem::resize_file(emptyDisk, std::uintmax_t{100} << 20);
    drawTranslatedSteps(pictures, sampleDisk, emptyDisk);
    drawBoxes(pictures);

    test::TempDir storeTemp;
    const std::filesystem::path store = storeTemp / "sample-store";
    if (const auto storeFolder = OutputFolder::open(storeTemp.path())) {
        if (const auto folderOfStore = storeFolder->subfolder("sample-store", true)) {
            // A result that tests as true means that writing failed, so it is negated.
            pictures.saved &= !writeSampleStore(*folderOfStore);
        }
    }
    drawRepairPathsSteps(pictures, store);
    // The outputs go into folders beside the store, not inside it.
    drawResults(pictures, store, storeTemp.path());
    drawRescueSteps(pictures);

    // The search step over the sample disk (with room after it, so that it runs a while):
    // once while it runs, once at its end, just before the program ends.
    test::TempDir temp;
    const std::filesystem::path image = temp / "disk.img";
    writeSampleImage(image);
    std::filesystem::resize_file(image, 4 * sampleImageSectors * 512);
    std::filesystem::create_directories(temp / "mails");
    EngineWizard searchingEngine({image});
    test::WizardFixture& searching = searchingEngine.wizard;
    chooseMode(searching.job, RecoveryMode::RecoverAndRepair);
    searching.job.partitionLabel = "Complete Disk";
    searching.job.range = {0, 4 * sampleImageSectors};
    searching.job.savePath = (temp / "mails").string();
    searching.job.installFolder = searching.installFolder.path().string();
    SearchStep search(searchingEngine.context);
    // Declared out here because the exit status below needs it as well as the handler.
    bool grabbedRunning = false;
    QObject::connect(search.progressBar(), &QProgressBar::valueChanged, &search, [&](int value) {
        if (!grabbedRunning && value >= 40) {
            grabbedRunning = true;
            pictures.save(search, QStringLiteral("search-step-running"));
        }
    });
    // Without this the fixture's process end aborts the program instead of letting the search end
    // it.
    searching.processEnd.mayEnd = true;
    // Called by the process end just before it would exit, while the step's window still exists.
    // It does not return, so the status the search asked for gives way to one that tells whether
    // the pictures were made.
    searching.processEnd.beforeEnd = [&](int) {
        pictures.save(search, QStringLiteral("search-step-ended"));
        // _exit() flushes nothing, so the printed file names would be lost without this when the
        // output goes to a file or pipe.
        std::fflush(nullptr);
        _exit(pictures.saved && grabbedRunning ? 0 : 1);
    };
    search.exec();
    return 1; // the search ends the program
}
