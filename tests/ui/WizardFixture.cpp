/*
 * Supplies the fakes that the wizard's steps run against, and the fixture that joins them into one
 * WizardContext. A test sets the fakes' fields first, lets a step call them through the context,
 * and then reads what they counted or recorded. Disk listings are made up from those fields,
 * whereas searching and rescuing run the real engine over the image given for disk 0. The fixture
 * gets its own copy of the test resources as install folder. Ending the process aborts unless a
 * test allows it, and exitStatusInChild lets a test watch such an end from outside.
 */
#include "WizardFixture.h"

#include "support/FakeDevices.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/InterfaceTexts.h"
#include "ui/QtTranslations.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvane::test {

std::vector<int> FakeDiskCatalog::discoverDisks() {
    ++discoverCount;
    std::vector<int> numbers;
    for (const auto& [number, disk] : disks) {
        numbers.push_back(number);
    }
    return numbers;
}

// An unknown disk is given as 0 MB. Sectors become whole megabytes by rounding down: 16434495 *
// 512 >> 20 is 8024.
std::vector<std::string> FakeDiskCatalog::diskPropertyRows(int diskNumber) {
    const auto found = disks.find(diskNumber);
    const std::uint64_t sectors = found == disks.end() ? 0 : found->second.totalSectors;
    return {"Physical Disk Number : " + std::to_string(diskNumber),
            "Disk Size  : " + std::to_string(sectors * 512 >> 20) + " MB"};
}

// The call is counted even when the disk is unknown, which gives an empty list. Labels count from
// 1, so the first may read "Partition - 1 ( FAT32 )".
std::vector<std::string> FakeDiskCatalog::readPartitions(int diskNumber) {
    ++readPartitionsCount;
    std::vector<std::string> labels;
    const auto found = disks.find(diskNumber);
    if (found == disks.end()) {
        return labels;
    }
    int number = 0;
    for (const FakePartition& partition : found->second.partitions) {
        labels.push_back("Partition - " + std::to_string(++number) + " ( " + partition.typeName +
                         " )");
    }
    return labels;
}

ui::PartitionDetails FakeDiskCatalog::partitionDetails(int diskNumber, int partitionIndex,
                                                       std::string_view modeName) {
    // The number should be that of a disk the test has set, as operator[] adds an empty one
    // otherwise.
    const FakeDisk& disk = disks[diskNumber];
    const std::string mode = "Mode : " + std::string(modeName);
    // Handled first, since this index marks the whole disk and is no position in the partition
    // list.
    if (partitionIndex == ui::completeDiskIndex) {
        return {{mode, "Start Sector : 0", "End Sector : " + std::to_string(disk.totalSectors)},
                "0",
                std::to_string(disk.totalSectors)};
    }
    // The index counts from 0 while the text counts from 1: index 0 of standard disk 0 gives
    // "Partition Number : 1" with sectors 63 and 1048576. An index past the end throws.
    const FakePartition& partition = disk.partitions.at(static_cast<std::size_t>(partitionIndex));
    return {{"Disk Number : " + std::to_string(diskNumber),
             "Partition Number : " + std::to_string(partitionIndex + 1),
             "Partition Type : " + partition.typeName, mode,
             "Start Sector : " + std::to_string(partition.firstSector),
             "End Sector : " + std::to_string(partition.limitSector)},
            std::to_string(partition.firstSector),
            std::to_string(partition.limitSector)};
}

void ScriptedPrompter::information(const QString& caption, const QString& text) {
    shown.push_back({ShownPrompt::Kind::Information, caption, text, false});
    // Called after the prompt is recorded and before the call returns, so a test can act, or look
    // at the entry, as if the box were still open.
    if (whileOpen) {
        whileOpen();
    }
}

void ScriptedPrompter::error(QWidget* owner, const QString& caption, const QString& text) {
    // Only whether there was an owner is kept, not which widget it was.
    shown.push_back({ShownPrompt::Kind::Error, caption, text, owner != nullptr});
    if (whileOpen) {
        whileOpen();
    }
}

bool ScriptedPrompter::askYesNo(const QString& caption, const QString& text) {
    shown.push_back({ShownPrompt::Kind::Question, caption, text, false});
    if (whileOpen) {
        whileOpen();
    }
    // Read after whileOpen has run, so that callback can still change the answer.
    return answerYes;
}

// The request is recorded whether or not it succeeds. Success depends on the name being listed,
// unlike the viewer, web page and folder calls, which share openerFound.
bool RecordingShell::openDocument(const QString& pathOrName) {
    requests << QStringLiteral("document:") + pathOrName;
    return openableDocuments.count(pathOrName) > 0;
}

bool RecordingShell::openInTextViewer(const QString& file) {
    requests << QStringLiteral("viewer:") + file;
    return openerFound;
}

bool RecordingShell::openWebPage(const QString& address) {
    requests << QStringLiteral("web:") + address;
    return openerFound;
}

bool RecordingShell::openFolder(const QString& folder) {
    requests << QStringLiteral("folder:") + folder;
    return openerFound;
}

QString RecordingShell::chooseFolder(QWidget*, const QString& title) {
    requests << QStringLiteral("chooser:") + title;
    return chosenFolder;
}

QString RecordingShell::chooseFile(QWidget*, const QStringList& nameFilters) {
    requests << QStringLiteral("file chooser:") + nameFilters.join(QLatin1Char(';'));
    return chosenFile;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments,
                                  const QStringList&) {
    // The third parameter is not recorded. With the arguments a and b the entry reads
    // "program:NAME a b"; with none it ends in a space.
    requests << QStringLiteral("program:") + program + QLatin1Char(' ') +
                    arguments.join(QLatin1Char(' '));
    return programStarts;
}

// Compares only the start of the scripted titles, and leaves no entry in the requests.
bool RecordingShell::hasDesktopWindow(const QString& titleStart) {
    return std::any_of(desktopWindowTitles.begin(), desktopWindowTitles.end(),
                       [&](const QString& title) { return title.startsWith(titleStart); });
}

SearchResult FakeDiskCatalog::searchDisk(RecoveryJob& job, SearchObserver& observer,
                                         RunControl& control) {
    test::RecordingMessageBox messages;
    // The device map holds just the image of disk 0, so a test must have set that disk; at(0)
    // throws otherwise. Messages go to a local box and are dropped on return.
    return ui::searchImageOrDevice(DeviceMap::ofImages({disks.at(0).image}), PlatformKind::NT, job,
                                   observer, control, messages);
}

std::optional<RescueResult>
FakeDiskCatalog::rescueDisk(const RecoveryJob& job, RescueObserver& observer, RunControl& control) {
    test::RecordingMessageBox messages;
    return ui::rescueImageOrDevice(DeviceMap::ofImages({disks.at(0).image}), PlatformKind::NT, job,
                                   observer, control, messages);
}

// Gives nothing for an unknown disk and also for one without an image, such as those of
// addStandardDisks().
std::optional<std::filesystem::path> FakeDiskCatalog::fileForDisk(int diskNumber) {
    const auto disk = disks.find(diskNumber);
    if (disk == disks.end() || disk->second.image.empty()) {
        return std::nullopt;
    }
    return disk->second.image;
}

// Ends the process for real only when mayEnd is set, after beforeEnd, which may itself end it with
// another status. Otherwise it aborts, so that an unexpected end shows up as a crash and not as a
// normal exit.
void TestProcessEnd::terminateSelf(int exitCode) {
    if (mayEnd) {
        if (beforeEnd) {
            beforeEnd(exitCode);
        }
        RealProcessEnd().terminateSelf(exitCode);
    }
    std::cerr << "the process was ended (status " << exitCode << ") where a test forbids it\n";
    std::abort();
}

WizardFixture::WizardFixture()
    : texts(ui::loadTextLibrary(KELVANE_TEXT_LIBRARY_DIR).getMsg),
      context{job, state, settings, disks, texts, translatingPrompts, shell, processEnd} {
    setProductStrings(job);
    // Each fixture works on its own copy, so a test can write to the install folder without
    // changing the resources.
    std::filesystem::copy(KELVANE_TEST_RESOURCES, installFolder.path(),
                          std::filesystem::copy_options::recursive);
    settings.writeProductSetting(installFolderValue, installFolder.path().string());
    ui::installQtTranslations(texts.languageFile()); // Qt's own dialogs in English
}

// Disk 0 is filled by two partitions: the first stops at sector 1048576, where the second begins,
// and that one stops at the disk's total, so the end sectors are exclusive. Disk 1 has 100 MB and
// no partition.
void WizardFixture::addStandardDisks() {
    disks.disks[0] = {16434495, {{"FAT32", 63, 1048576}, {"NTFS", 1048576, 16434495}}};
    disks.disks[1] = {204800, {}};
}

void WizardFixture::writeReport(std::string_view text) {
    const std::filesystem::path report = installFolder / "1.txt";
    writeWholeFile(report, text);
    settings.writeProductSetting(reportFileValue, report.string());
}

void WizardFixture::setLanguage(std::string_view languageFile) {
    texts.setLanguageFile(ui::chooseLanguageFile(languageFile));
    // Uses the file that was actually chosen, not the name passed in, so that Qt's own texts match
    // the wizard's.
    ui::installQtTranslations(texts.languageFile());
}

// Runs the body in a forked child and returns its exit status: 99 if the body came back without
// ending the process, -1 if a signal ended it, as std::abort does.
int exitStatusInChild(const std::function<void()>& body) {
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        // _exit() keeps the child from running the exit handlers it inherited from the test
        // program.
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kelvane::test
