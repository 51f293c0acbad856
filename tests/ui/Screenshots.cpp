// Saves a picture of every step and dialog of the wizard into a folder, the first step once
// per language, for people to look at. Runs offscreen over the test disks.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "ui/AboutBox.h"
#include "ui/CommonCommands.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/TelephonicBox.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>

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
    for (std::string_view language : languageFileNames) {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        wizard.writeReport("a report");
        wizard.setLanguage(language);
        FirstStep step(wizard.context);
        const QString name = QString::fromUtf8(language).section('.', 0, 0);
        saved &= save(step, folder, QStringLiteral("first-step-") + name);
        if (language == languageFileNames[0]) {
            step.frame().menu->action(32781)->trigger();
            test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
            saved &= save(step, folder, QStringLiteral("first-step-disk1-address-book"));
        }
        wizard.state.wizardDepth = 1;
        PartitionStep partition(wizard.context);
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
    return saved ? 0 : 1;
}
