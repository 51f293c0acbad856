// Finding everything from the wizard: the chain from the first step over a disk built with the
// system's tools, the rescue's phases, its summary, and the files for mail programs. What the
// wizard keeps must be what `kelvane rescue` keeps on the same disk, mail for mail.
#include "ui/RescueStep.h"

#include "WizardFixture.h"
#include "controls/PercentProgressBar.h"
#include "job/RecoveryMode.h"
#include "support/RunProgram.h"
#include "support/StoreMailbox.h"
#include "support/ToolImage.h"
#include "ui/CommonCommands.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

constexpr int rescueTimeoutMs = 90'000;

// A FAT32 disk on which a deleted mailbox was stored in pieces; its size in sectors.
std::uint64_t fragmentedDisk(const std::filesystem::path& image, const test::TempDir& scratch,
                             test::Mailbox& inbox) {
    inbox = test::storeMailbox("Inbox", 24, scratch);
    test::FragmentedImageRequest request;
    request.files = inbox.files;
    for (const test::ImageFile& file : inbox.files) {
        request.deleted.push_back(file.path);
    }
    std::string log;
    if (!test::buildFragmentedFat(image, request, log)) {
        qWarning("%s", log.c_str());
        return 0;
    }
    return std::filesystem::file_size(image) / 512;
}

void prepareRescue(test::WizardFixture& wizard, const std::filesystem::path& image,
                   std::uint64_t sectors, const std::filesystem::path& out) {
    wizard.disks.disks[0] = {sectors, {}, image};
    wizard.job.diskNumber = 0;
    chooseMode(wizard.job, RecoveryMode::FindEverything);
    wizard.job.partitionLabel = "Complete Disk";
    wizard.job.range = {0, sectors};
    wizard.job.installFolder = wizard.installFolder.path().string();
    wizard.job.savePath = out.string();
    std::filesystem::create_directories(out);
}

bool waitForEnd(RescueStep& step) {
    return QTest::qWaitFor([&] { return step.closeButton()->isVisible(); }, rescueTimeoutMs);
}

} // namespace

class RescueStepTest : public QObject {
    Q_OBJECT

private slots:
    // First step (finding everything chosen at the start), partition step (the complete disk),
    // saving path step, the rescue, its summary, Close: back at the first step. The mails kept
    // whole and damaged are those the command line keeps, and the mail-program files are there.
    void wholeChainKeepsWhatTheCommandLineKeeps() {
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            QSKIP(qPrintable(QString::fromStdString(*tool + " is not installed")));
        }
        test::TempDir scratch;
        const std::filesystem::path image = scratch / "disk.img";
        test::Mailbox inbox;
        const std::uint64_t sectors = fragmentedDisk(image, scratch, inbox);
        QVERIFY(sectors > 0);
        const std::filesystem::path out = scratch / "wizard";

        test::WizardFixture wizard;
        wizard.disks.disks[0] = {sectors, {}, image};
        wizard.prompts.answerYes = true; // create the folder
        wizard.shell.chosenFolder = QString::fromStdString(out.string());
        FirstStep first(wizard.context);
        first.show();
        QVERIFY(first.modeButton(FirstStep::FindEverything)->isChecked());
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);

        QStringList phases;
        QString whole, damaged, summary;
        bool sawPartitionStep = false;
        test::whenShown<PartitionStep>([&](PartitionStep* step) {
            sawPartitionStep = true;
            step->runNext();
        });
        test::whenShown<SavingPathStep>([](SavingPathStep* step) {
            step->runBrowse();
            step->runNext();
        });
        test::whenShown<RescueStep>(
            [&](RescueStep* step) {
                QObject::connect(step->progressBar(), &QProgressBar::valueChanged, step, [&, step] {
                    if (!phases.contains(step->phaseLabel()->text())) {
                        phases << step->phaseLabel()->text();
                    }
                });
                if (!waitForEnd(*step)) {
                    return;
                }
                whole = step->wholeLabel()->text();
                damaged = step->damagedLabel()->text();
                summary = step->summaryLabel()->text();
                step->openFolderButton()->click();
                step->closeButton()->click();
            },
            rescueTimeoutMs);
        first.runNext();

        QVERIFY(sawPartitionStep);
        QVERIFY2(!summary.isEmpty(), "the rescue did not end");
        QVERIFY(first.isVisible());
        QVERIFY(first.modeButton(FirstStep::FindEverything)->isChecked());
        QVERIFY(!wizard.state.chainEnded);
        // The phases in their order: the file systems (read beside the mail search, so on a
        // small disk they may be done before the bar first moves), then the sectors.
        const QString fileSystems = context(wizard).text(Text::readingFileSystems);
        QVERIFY2(!phases.contains(fileSystems) || phases.front() == fileSystems,
                 qPrintable(phases.join(QLatin1Char('|'))));
        QVERIFY(phases.contains(context(wizard).text(Text::searchingSectorsForMails)));

        const test::ProgramResult cli =
            test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image,
                             {"rescue", "--out", (scratch / "cli").string()});
        QCOMPARE(cli.exitStatus, 0);
        const auto wizardWhole = test::filesIn(out / "mails", ".eml");
        const auto wizardDamaged = test::filesIn(out / "damaged" / "mails", ".eml");
        QVERIFY(!wizardWhole.empty());
        QVERIFY(wizardWhole == test::filesIn(scratch / "cli" / "mails", ".eml"));
        QVERIFY(wizardDamaged == test::filesIn(scratch / "cli" / "damaged" / "mails", ".eml"));
        QCOMPARE(whole, QString::number(wizardWhole.size()));
        QCOMPARE(damaged, QString::number(wizardDamaged.size()));
        QVERIFY(test::filesIn(out / "for-mail-programs" / "mbox", ".mbox") ==
                test::filesIn(scratch / "cli" / "for-mail-programs" / "mbox", ".mbox"));
        QVERIFY2(summary.contains(QString::fromStdString((out / "for-mail-programs").string())),
                 qPrintable(summary));
        QVERIFY(wizard.shell.requests.contains(QStringLiteral("folder:") +
                                               QString::fromStdString(out.string())));
        QCOMPARE(wizard.job.filesRecovered.load(),
                 static_cast<int>(wizardWhole.size() + wizardDamaged.size()));
        QVERIFY(!wizard.settings.readProductSetting("RPTFile").empty());
    }

    // Stop answered Yes while the sectors are searched: the rescue ends at its next checkpoint,
    // the summary says it was stopped, and it counts exactly the mails kept on disk.
    void stopAnsweredYesKeepsWhatWasFoundAndSaysSo() {
        if (const std::optional<std::string> tool = test::missingImageTool()) {
            QSKIP(qPrintable(QString::fromStdString(*tool + " is not installed")));
        }
        test::TempDir scratch;
        const std::filesystem::path image = scratch / "disk.img";
        test::Mailbox inbox;
        const std::uint64_t sectors = fragmentedDisk(image, scratch, inbox);
        QVERIFY(sectors > 0);
        test::WizardFixture wizard;
        prepareRescue(wizard, image, sectors, scratch / "out");
        wizard.prompts.answerYes = true;
        RescueStep step(wizard.context);
        bool asked = false;
        QObject::connect(step.progressBar(), &QProgressBar::valueChanged, &step, [&] {
            if (!asked &&
                step.phaseLabel()->text() == context(wizard).text(Text::searchingSectorsForMails)) {
                asked = true;
                QTest::keyClick(&step, Qt::Key_Return);
            }
        });
        step.show();
        QVERIFY(waitForEnd(step));
        QVERIFY(asked);
        QCOMPARE(wizard.prompts.shown.front().text, QString::fromUtf8(stopSearchQuestion));
        QCOMPARE(step.phaseLabel()->text(), context(wizard).text(Text::findingStopped));
        // What the rescue found before the stop is kept and counted, each mail once.
        QCOMPARE(step.wholeLabel()->text(),
                 QString::number(test::filesIn(scratch / "out" / "mails", ".eml").size()));
        QCOMPARE(
            step.damagedLabel()->text(),
            QString::number(test::filesIn(scratch / "out" / "damaged" / "mails", ".eml").size()));
        // Esc now closes the summary and ends the chain.
        QTest::keyClick(&step, Qt::Key_Escape);
        QVERIFY(wizard.state.chainEnded);
    }

    // A disk that cannot be opened: the summary and a message say so; nothing is counted.
    void aDiskThatCannotBeReadIsNamed() {
        test::TempDir scratch;
        test::WizardFixture wizard;
        prepareRescue(wizard, scratch / "gone.img", 2048, scratch / "out");
        RescueStep step(wizard.context);
        step.show();
        QVERIFY(waitForEnd(step));
        const QString expected = context(wizard).text(Text::diskCannotBeOpened).arg("Disk0");
        QCOMPARE(step.summaryLabel()->text(), expected);
        QCOMPARE(wizard.prompts.shown.back().text, expected);
        QVERIFY(!step.openFolderButton()->isVisible());
        QCOMPARE(wizard.job.filesRecovered.load(), 0);
    }

    // The results folder goes to the desktop's file manager; where none can show it, a message
    // names it in full.
    void resultsFolderOpensOrIsNamed_data() {
        QTest::addColumn<bool>("openerFound");
        QTest::newRow("file manager") << true;
        QTest::newRow("none") << false;
    }
    void resultsFolderOpensOrIsNamed() {
        QFETCH(bool, openerFound);
        test::WizardFixture wizard;
        wizard.shell.openerFound = openerFound;
        const QString folder = QStringLiteral("/home/user/Recovered mails");
        CommonCommands(wizard.context).openResultsFolder(folder);
        QCOMPARE(wizard.shell.requests, QStringList{QStringLiteral("folder:") + folder});
        if (openerFound) {
            QVERIFY(wizard.prompts.shown.empty());
        } else {
            QCOMPARE(wizard.prompts.shown.size(), 1U);
            QVERIFY(wizard.prompts.shown.front().text.endsWith(folder));
        }
    }

private:
    static WizardContext& context(test::WizardFixture& wizard) { return wizard.context; }
};

QTEST_MAIN(RescueStepTest)
#include "RescueStepTest.moc"
