// A wizard over fakes for the Qt tests: disks held in memory, message boxes answered by the
// test, the desktop recorded, an install folder of its own with the built pictures and
// language files, and the real interface-text library.
#pragma once

#include "platform/ProcessEnd.h"
#include "platform/SqliteRegistry.h"
#include "support/TempDir.h"
#include "ui/WindowTexts.h"
#include "ui/WizardContext.h"
#include "ui/WizardFlow.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kelvane::test {

struct FakePartition {
    std::string typeName;
    std::uint64_t firstSector;
    std::uint64_t limitSector;
};

struct FakeDisk {
    std::uint64_t totalSectors = 0;
    std::vector<FakePartition> partitions;
    std::filesystem::path image{}; // what a search of the disk reads; disk 0 only
};

// Disks by number. The rows have the shape the engine gives them.
class FakeDiskCatalog final : public ui::DiskCatalog {
public:
    std::vector<int> discoverDisks() override;
    std::vector<std::string> diskPropertyRows(int diskNumber) override;
    std::vector<std::string> readPartitions(int diskNumber) override;
    ui::PartitionDetails partitionDetails(int diskNumber, int partitionIndex,
                                          std::string_view modeName) override;
    SearchResult searchDisk(RecoveryJob& job, SearchObserver& observer,
                            RunControl& control) override;
    std::optional<RescueResult> rescueDisk(const RecoveryJob& job, RescueObserver& observer,
                                           RunControl& control) override;
    std::optional<std::filesystem::path> fileForDisk(int diskNumber) override;

    std::map<int, FakeDisk> disks;
    int discoverCount = 0;
    int readPartitionsCount = 0;
};

struct ShownPrompt {
    enum class Kind { Information, Error, Question } kind;
    QString caption;
    QString text;
    bool hasOwner = false;
};

class ScriptedPrompter final : public ui::Prompter {
public:
    void information(const QString& caption, const QString& text) override;
    void error(QWidget* owner, const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text) override;

    std::vector<ShownPrompt> shown;
    bool answerYes = false;
    // Runs while a box is "open", before it is answered.
    std::function<void()> whileOpen;
};

class RecordingShell final : public ui::ShellLauncher {
public:
    bool openDocument(const QString& pathOrName) override;
    bool openInTextViewer(const QString& file) override;
    bool openWebPage(const QString& address) override;
    bool openFolder(const QString& folder) override;
    QString chooseFolder(QWidget* owner, const QString& title) override;
    QString chooseFile(QWidget* owner, const QStringList& nameFilters) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment) override;
    bool hasDesktopWindow(const QString& titleStart) override;

    // "document:...", "viewer:...", "web:...", "folder:...", "chooser:TITLE",
    // "program:PATH ARGUMENTS"
    QStringList requests;
    std::set<QString> openableDocuments;
    QString chosenFolder; // what the folder chooser answers (empty: cancelled)
    QString chosenFile;   // what the file chooser answers (empty: cancelled)
    bool programStarts = true;
    bool openerFound = true;         // false: nothing on the system can open a file, folder or page
    QStringList desktopWindowTitles; // windows of other programs
};

// Ends the process only where a test allows it (in a child process); anywhere else reaching
// it fails the test loudly.
class TestProcessEnd final : public ProcessEnd {
public:
    [[noreturn]] void terminateSelf(int exitCode) override;
    bool mayEnd = false;
    // Runs just before an allowed end, so that a child can leave what the test looks at.
    std::function<void(int exitCode)> beforeEnd;
};

struct WizardFixture {
    WizardFixture();

    TempDir installFolder;
    SqliteRegistry registry;
    SettingsStore settings{registry};
    FakeDiskCatalog disks;
    ui::InterfaceTexts texts;
    ScriptedPrompter prompts; // what the steps show, in their language
    ui::TranslatingPrompter translatingPrompts{
        prompts, [this](const QString& english) { return context.translated(english); }};
    RecordingShell shell;
    TestProcessEnd processEnd;
    RecoveryJob job;
    ui::WizardState state;
    ui::WizardContext context;
    ui::WizardFlow flow{context};

    // Two disks: disk 0 with a FAT32 partition at 63 and an NTFS one; disk 1 without a table.
    void addStandardDisks();
    void writeReport(std::string_view text);
    void setLanguage(std::string_view languageFile);
};

// Runs `body` in a child process; its exit status (99 when body returned).
int exitStatusInChild(const std::function<void()>& body);

// Calls `act` with the first visible top-level widget of type T once one appears (polled on
// the event loop), so a test can answer a modal step it is about to open.
template <typename T> void whenShown(std::function<void(T*)> act, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, timeoutMs] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(window); found != nullptr && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
        if ((*waited += timer->interval()) > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Presses Enter twice on `step` before the event loop runs, as a quick double press does.
// Once a window of type T has shown, `whileOpen` runs and every open T is closed with `close`;
// the result is how many were open then (-1 when none showed or the step did not return).
template <typename T>
int windowsOpenedByTwoEnters(QWidget* step, std::function<void()> whileOpen,
                             std::function<void(T*)> close) {
    int open = -1;
    whenShown<T>([&](T*) {
        std::vector<T*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(window); found != nullptr && found->isVisible()) {
                shown.push_back(found);
            }
        }
        open = static_cast<int>(shown.size());
        whileOpen();
        for (T* window : shown) {
            close(window);
        }
    });
    QWidget* focused = step->focusWidget() != nullptr ? step->focusWidget() : step;
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::keyClick(focused, Qt::Key_Return);
    const bool settled = QTest::qWaitFor([&] { return open >= 0 && step->isVisible(); });
    return settled ? open : -1;
}

} // namespace kelvane::test
