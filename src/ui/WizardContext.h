// Everything a step works with: the job it fills, the wizard state, the settings, the disks,
// and the outside world (message boxes, the desktop, the process end). The program builds
// one over the real services; tests build one over fakes.
#pragma once

#include "disk/PlatformKind.h"
#include "job/InstallFolder.h"
#include "job/RecoveryJob.h"
#include "job/SettingsStore.h"
#include "platform/ProcessEnd.h"
#include "platform/SameDiskCheck.h"
#include "ui/DiskCatalog.h"
#include "ui/InterfaceTexts.h"
#include "ui/Prompter.h"
#include "ui/ShellLauncher.h"
#include "ui/WindowTexts.h"
#include "ui/WizardState.h"

#include <QStringList>
#include <filesystem>

namespace kelvane::ui {

class WizardFlow;

struct WizardContext {
    RecoveryJob& job;
    WizardState& state;
    SettingsStore& settings;
    DiskCatalog& disks;
    InterfaceTexts& texts;
    Prompter& prompts;
    ShellLauncher& shell;
    ProcessEnd& processEnd;
    PlatformKind platformKind = PlatformKind::NT;
    WizardFlow* flow = nullptr; // set by the flow that runs the steps
    // "NAME=value" entries that the programs the wizard starts need: which disks and which
    // settings store to use.
    QStringList programEnvironment{};
    // The pictures, language files and help installed with the program; a file in the install
    // folder is taken first. Empty: only the install folder is looked in.
    std::filesystem::path sharedResources{};
    // Where the helper programs are; empty: the install folder.
    std::filesystem::path helperFolder{};
    // The system's devices, for telling whether an output folder is on the disk read; none:
    // the running system's.
    const DeviceTable* devices = nullptr;

    QString caption() const { return QString::fromStdString(job.messageCaption); }
    std::string installFolder() { return installFolderOf(settings).string(); }
    // The folder to read one of our files from: the install folder when it holds the file,
    // else the installed resources.
    std::string folderHolding(std::string_view fileName) {
        const std::string folder = installFolder();
        std::error_code error;
        if (sharedResources.empty() ||
            std::filesystem::exists(std::filesystem::path(folder) / fileName, error)) {
            return folder;
        }
        return sharedResources.string();
    }
    // The folder to read a side picture from: of the install folder and then the installed
    // pictures, the first that holds it, each looked in first for the picture drawn with the
    // captions of the language ("FrenchA/Step1.bmp").
    std::string pictureFolder(std::string_view fileName) {
        const std::string language = picturesFolderOf(texts.languageFile());
        std::error_code error;
        for (const std::filesystem::path& folder :
             {std::filesystem::path(installFolder()), sharedResources}) {
            if (folder.empty()) {
                continue;
            }
            if (!language.empty() && std::filesystem::exists(folder / language / fileName, error)) {
                return (folder / language).string();
            }
            if (std::filesystem::exists(folder / fileName, error)) {
                return folder.string();
            }
        }
        return installFolder();
    }
    std::filesystem::path helperProgram(std::string_view name) {
        return (helperFolder.empty() ? std::filesystem::path(installFolder()) : helperFolder) /
               name;
    }
    QString text(const InterfaceText& caption) {
        return texts.text(caption, folderHolding(texts.languageFile()));
    }
    // Our English texts in the language, for a window built with them.
    void translateWindow(QWidget& window) {
        translateWindowTexts(window,
                             [this](const QString& english) { return translated(english); });
    }
    QString translated(const QString& english) {
        return texts.translated(english, folderHolding(texts.languageFile()));
    }
    QString translated(std::string_view english) {
        return translated(QString::fromUtf8(english.data(), qsizetype(english.size())));
    }
    QStringList translatedRows(const std::vector<std::string>& rows) {
        QStringList shown;
        for (const std::string& row : rows) {
            shown << texts.translatedRow(QString::fromStdString(row),
                                         folderHolding(texts.languageFile()));
        }
        return shown;
    }
};

} // namespace kelvane::ui
