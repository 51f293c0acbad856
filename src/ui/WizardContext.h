// Everything a step works with: the job it fills, the wizard state, the settings, the disks,
// and the outside world (message boxes, the desktop, the process end). The program builds
// one over the real services; tests build one over fakes.
#pragma once

#include "disk/PlatformKind.h"
#include "job/RecoveryJob.h"
#include "job/SettingsStore.h"
#include "platform/ProcessEnd.h"
#include "ui/DiskCatalog.h"
#include "ui/InterfaceTexts.h"
#include "ui/Prompter.h"
#include "ui/ShellLauncher.h"
#include "ui/WizardState.h"

#include <QStringList>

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

    QString caption() const { return QString::fromStdString(job.messageCaption); }
    std::string installFolder() { return settings.readProductSetting(installFolderValue); }
    QString text(const InterfaceText& caption) { return texts.text(caption, installFolder()); }
};

} // namespace kelvane::ui
