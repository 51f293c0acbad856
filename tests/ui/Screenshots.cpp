// Saves a picture of every step and dialog of the wizard into a folder, the first step once
// per language, for people to look at. Runs offscreen over the test disks; the search step
// runs a real search over the sample disk, and since a search ends the program, it comes last.
#include "StepDriver.h"
#include "WizardFixture.h"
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
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"
#include "ui/TelephonicBox.h"
#include "ui/WizardFlow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

bool save(QWidget& widget, const QDir& folder, const QString& name) {
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) {
        std::cerr << "not shown: " << name.toStdString() << '\n';
    }
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file)) {
        std::cerr << "cannot write " << file.toStdString() << '\n';
        return false;
    }
    std::cout << file.toStdString() << '\n';
    return true;
}

// The wizard over the real disk engine: the sample disk image is disk 0 and an empty image
// without a partition table disk 1, found by the probe helper from the install folder.
struct EngineWizard {
    explicit EngineWizard(const std::vector<std::filesystem::path>& images)
        : registry(wizard.installFolder / "registry.sqlite"), settings(registry),
          disks(makeEngineDiskCatalog(settings, DeviceMap::ofImages(images),
                                      wizard.installFolder / "registry.sqlite", messages)),
          context{wizard.job,   wizard.state,   settings,     *disks,
                  wizard.texts, wizard.prompts, wizard.shell, wizard.processEnd} {
        settings.writeProductSetting(installFolderValue, wizard.installFolder.path().string());
        const std::filesystem::path report = wizard.installFolder / "1.txt";
        test::writeWholeFile(report, "a report");
        settings.writeProductSetting(reportFileValue, report.string());
    }

    test::WizardFixture wizard;
    SqliteRegistry registry;
    SettingsStore settings;
    test::RecordingMessageBox messages;
    std::unique_ptr<DiskCatalog> disks;
    WizardContext context;
    WizardFlow flow{context};
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kelvane-screenshots FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    bool saved = true;
    test::TempDir images;
    const std::filesystem::path sampleDisk = images / "sample-disk.img";
    writeSampleImage(sampleDisk);
    const std::filesystem::path emptyDisk = images / "empty-disk.img";
    test::writeWholeFile(emptyDisk, "");
    std::filesystem::resize_file(emptyDisk, std::uintmax_t{100} << 20);
    for (std::string_view language : languageFileNames) {
        EngineWizard engine({sampleDisk, emptyDisk});
        test::WizardFixture& wizard = engine.wizard;
        wizard.setLanguage(language);
        FirstStep step(engine.context);
        const QString name = QString::fromUtf8(language).section('.', 0, 0);
        saved &= save(step, folder, QStringLiteral("first-step-") + name);
        if (language == languageFileNames[0]) {
            step.frame().menu->action(32781)->trigger();
            test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
            saved &= save(step, folder, QStringLiteral("first-step-disk1-address-book"));
        }
        wizard.state.wizardDepth = 1;
        wizard.job.diskNumber = 0;
        PartitionStep partition(engine.context);
        partition.show();
        test::clickItem(partition.diskTree(), QStringLiteral("Partition - 1 ( FAT32 )"));
        saved &= save(partition, folder, QStringLiteral("partition-step-") + name);
        partition.hide();
        step.hide();
    }
    test::WizardFixture wizard;
    AboutBox about(registeredOwnerText(wizard.settings, PlatformKind::NT), nullptr);
    saved &= save(about, folder, QStringLiteral("about-box"));
    TelephonicBox telephonic(nullptr);
    saved &= save(telephonic, folder, QStringLiteral("telephonic-box"));
    QMessageBox question(QMessageBox::Question, QStringLiteral("Kelvane for Incredimail"),
                         exitQuestion(47), QMessageBox::Yes | QMessageBox::No);
    saved &= save(question, folder, QStringLiteral("exit-question"));
    CommonCommands(wizard.context).showHelp();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("helpViewer")) {
            saved &= save(*window, folder, QStringLiteral("help"));
        }
    }

    // The saving path step in both raw modes, and its create question.
    for (const bool contacts : {false, true}) {
        test::WizardFixture wizard;
        chooseMode(wizard.job,
                   contacts ? RecoveryMode::RecoverAddressBook : RecoveryMode::RecoverAndRepair);
        wizard.shell.chosenFolder = QStringLiteral("/home/user/Recovered mails");
        SavingPathStep savingPath(wizard.context);
        savingPath.runBrowse();
        saved &= save(savingPath, folder,
                      contacts ? QStringLiteral("saving-path-step-address-book")
                               : QStringLiteral("saving-path-step-mail"));
        savingPath.hide();
    }
    QMessageBox create(QMessageBox::Information, QStringLiteral("Kelvane for Incredimail"),
                       QStringLiteral("Path :- /home/user/Recovered mails doesn't exists. Do you "
                                      "want to create this path ?"),
                       QMessageBox::Yes | QMessageBox::No);
    saved &= save(create, folder, QStringLiteral("create-folder-question"));
    QMessageBox stopQuestion(QMessageBox::Question, QStringLiteral("Kelvane for Incredimail"),
                             QString::fromUtf8(stopSearchQuestion),
                             QMessageBox::Yes | QMessageBox::No);
    saved &= save(stopQuestion, folder, QStringLiteral("stop-question"));

    // The repair modes over the sample store: the repair paths step in both modes, the results
    // dialog while it lists, with ticked rows after it, in the address book mode, and the two
    // save messages.
    test::TempDir storeTemp;
    const std::filesystem::path store = storeTemp / "sample-store";
    if (const auto storeFolder = OutputFolder::open(storeTemp.path())) {
        if (const auto folderOfStore = storeFolder->subfolder("sample-store", true)) {
            saved &= !writeSampleStore(*folderOfStore);
        }
    }
    for (const bool contacts : {false, true}) {
        test::WizardFixture wizard;
        chooseMode(wizard.job, contacts ? RecoveryMode::RepairAddressBook
                                        : RecoveryMode::RepairIncredimailFile);
        wizard.shell.chosenFile =
            QString::fromStdString((store / (contacts ? "Contacts.imb" : "Inbox.imh")).string());
        RepairPathsStep paths(wizard.context);
        paths.runSourceBrowse();
        saved &= save(paths, folder,
                      contacts ? QStringLiteral("repair-paths-step-address-book")
                               : QStringLiteral("repair-paths-step-mail"));
        paths.hide();

        chooseMode(wizard.job, contacts ? RecoveryMode::RepairAddressBook
                                        : RecoveryMode::RepairIncredimailFile);
        wizard.job.sourcePath = wizard.shell.chosenFile.toStdString();
        wizard.job.repairFolder = (storeTemp / (contacts ? "contacts" : "mails")).string();
        wizard.job.repairKind = contacts ? "ADDRESS_EXTRACT" : "REPAIR";
        wizard.job.installFolder = wizard.installFolder.path().string();
        std::filesystem::create_directories(wizard.job.repairFolder);
        ResultsDialog results(wizard.context);
        bool grabbedListing = contacts;
        QObject::connect(results.list()->model(), &QAbstractItemModel::rowsInserted, &results, [&] {
            // Rows are filled right after they are inserted: wait for two.
            if (!grabbedListing && results.list()->rowCount() >= 3) {
                grabbedListing = true;
                saved &= save(results, folder, QStringLiteral("results-dialog-repairing"));
            }
        });
        results.show();
        const QString done = contacts ? QStringLiteral("&Show Data") : QStringLiteral("&Save Data");
        saved &= QTest::qWaitFor([&] { return results.mainButton()->text() == done; }, 10000);
        if (!contacts) {
            for (const int row : {0, 2, 3}) {
                results.list()->item(row, 0)->setCheckState(Qt::Checked);
            }
        }
        saved &= save(results, folder,
                      contacts ? QStringLiteral("results-dialog-address-book")
                               : QStringLiteral("results-dialog-ticked"));
        results.runClose();
    }
    QMessageBox attachmentsSaved(QMessageBox::Information,
                                 QStringLiteral("Kelvane for Incredimail"),
                                 QStringLiteral("2 Attachment(s) saved successfully     "));
    saved &= save(attachmentsSaved, folder, QStringLiteral("attachments-saved-message"));
    QMessageBox mailsSaved(QMessageBox::Information, QStringLiteral("Kelvane for Incredimail"),
                           QStringLiteral("3 Mail(s) saved successfully           "));
    saved &= save(mailsSaved, folder, QStringLiteral("mails-saved-message"));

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
    bool grabbedRunning = false;
    QObject::connect(search.progressBar(), &QProgressBar::valueChanged, &search, [&](int value) {
        if (!grabbedRunning && value >= 40) {
            grabbedRunning = true;
            saved &= save(search, folder, QStringLiteral("search-step-running"));
        }
    });
    searching.processEnd.mayEnd = true;
    searching.processEnd.beforeEnd = [&](int) {
        saved &= save(search, folder, QStringLiteral("search-step-ended"));
        std::fflush(nullptr);
        _exit(saved && grabbedRunning ? 0 : 1);
    };
    search.exec();
    return 1; // the search ends the program
}
