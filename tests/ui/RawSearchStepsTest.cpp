// The last two steps of the raw modes over a real search: the saving path step's checks, and
// the search step from its start to the end of the program, with the stop question. A search
// always ends the program, so each run that reaches the search happens in a child process,
// which leaves what it saw in a file for the test to read.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/PercentProgressBar.h"
#include "job/RecoveryMode.h"
#include "raw/MemorySearchView.h"
#include "raw/SampleImage.h"
#include "raw/SearchTexts.h"
#include "support/FakeDevices.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/PartitionStep.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <fstream>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// The blanks count in a comparison: with 50 of them, a prompt tested with startsWith must carry
// the text and at least 50 spaces after it.
QString padded(const char* text, int blanks) {
    return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' '));
}

// The sample disk with room after it, so that a search reports progress several times.
std::filesystem::path sampleDisk(const std::filesystem::path& folder) {
    const std::filesystem::path image = folder / "disk.img";
    writeSampleImage(image);
    // The file must exist before it can be resized, so the sample is written first. The added
    // bytes read as zeros. With 100 for sampleImageSectors the file would end at 4 * 100 * 512 =
    // 204800 bytes.
    std::filesystem::resize_file(image, 4 * sampleImageSectors * 512);
    return image;
}

// Sets what the tests share and leaves the range and saving path alone. A test that opens
// SearchStep directly must set both itself, while the chained test gets them from the steps it
// runs through. The sector count here has to agree with the size sampleDisk gives the file.
void prepareRawJob(test::WizardFixture& wizard, const std::filesystem::path& image) {
    wizard.disks.disks[0] = {4 * sampleImageSectors, {}, image};
    wizard.job.diskNumber = 0;
    chooseMode(wizard.job, RecoveryMode::RecoverAndRepair);
    wizard.job.installFolder = wizard.installFolder.path().string();
    wizard.state.wizardDepth = 1;
}

// What the engine writes for the whole disk, for comparison.
std::map<std::string, std::string> engineMails(const std::filesystem::path& image,
                                               const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    RecoveryJob job;
    chooseMode(job, RecoveryMode::RecoverAndRepair);
    // The end of a range is exclusive: {0, n} covers sectors 0 to n - 1.
    job.range = {0, 4 * sampleImageSectors};
    job.savePath = folder.string();
    MemorySearchView view;
    SearchViewTexts texts(view);
    RunControl control;
    test::RecordingMessageBox messages;
    // Called without any wizard step, so it returns normally and can run in the test process,
    // unlike a search started through SearchStep.
    searchImageOrDevice(DeviceMap::ofImages({image}), PlatformKind::NT, job, texts, control,
                        messages);
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Keyed by bare file name, not by path, so that the results of two different folders can
        // be compared as equal maps.
        files[entry.path().filename().string()] = test::readWholeFile(entry.path());
    }
    return files;
}

// Builds the same name-to-bytes map as engineMails, so the two compare directly. It does not
// descend into subfolders, and it throws if the folder does not exist.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = test::readWholeFile(entry.path());
    }
    return files;
}

// Lines a child leaves before its end: "key=value".
std::map<QString, QString> readRecord(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty record, and a later at() on a missing key then
    // throws instead of passing unnoticed.
    std::map<QString, QString> record;
    QFile in(QString::fromStdString(file.string()));
    if (in.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : in.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Splits at the first '=' only, so a value may hold more of them: "a=b=c" gives key
            // "a" and value "b=c". Lines without '=' or with nothing before it are dropped, which
            // also skips the empty piece after the last newline.
            if (equals > 0) {
                record[QString::fromUtf8(line.left(equals))] =
                    QString::fromUtf8(line.mid(equals + 1));
            }
        }
    }
    return record;
}

// Writes what the search step shows and what the wizard asked for, just before the end.
void recordAtEnd(test::WizardFixture& wizard, const std::filesystem::path& file) {
    wizard.processEnd.mayEnd = true;
    // The fixture is captured by reference because its values are read when the hook runs, not
    // when it is installed. It must therefore stay alive until the process ends. The path is
    // copied.
    wizard.processEnd.beforeEnd = [&wizard, file](int exitCode) {
        std::ofstream out(file);
        out << "exit=" << exitCode << '\n';
        // Requests and prompts are each joined with '|' into one line, since readRecord takes one
        // line per key. The tests split on the same character to count prompts.
        out << "requests=" << wizard.shell.requests.join(QLatin1Char('|')).toStdString() << '\n';
        QStringList prompts;
        for (const test::ShownPrompt& prompt : wizard.prompts.shown) {
            prompts << prompt.text;
        }
        out << "prompts=" << prompts.join(QLatin1Char('|')).toStdString() << '\n';
        // The search step may have been opened by another step, so no pointer to it is at hand
        // here and it is looked up among the open windows. Without one, the keys sector, progress
        // and backShown stay out of the record.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* step = qobject_cast<SearchStep*>(window)) {
                out << "sector=" << step->sectorLabel()->text().toStdString() << '\n';
                out << "progress=" << step->progressBar()->value() << '\n';
                // A bool is streamed as 1 or 0, which is why the test compares with "1".
                out << "backShown=" << step->backButton()->isVisible() << '\n';
            }
        }
        out << "filesRecovered=" << wizard.job.filesRecovered.load() << '\n';
        // The stored setting is the path of the report, which the parent process opens after the
        // child has ended.
        out << "report=" << wizard.settings.readProductSetting("RPTFile") << '\n';
    };
}

// Runs the search step's Stop by Enter once the search has shown some progress, from inside
// that progress call (the worker waits there), so the moment is the same on every run.
// Closing the window instead of Enter asks the same question.
void pressEnterAtFirstProgress(bool alsoStopAgainWhileAsked, test::WizardFixture& wizard,
                               bool byClosing = false) {
    // Must be registered before the step is opened, because exec() leaves no later chance to do
    // it.
    test::whenShown<SearchStep>([&wizard, alsoStopAgainWhileAsked, byClosing](SearchStep* step) {
        // Shared, because the connected lambda outlives this callback and has to remember between
        // signals that it has already pressed.
        auto pressed = std::make_shared<bool>(false);
        QObject::connect(step->progressBar(), &QProgressBar::valueChanged, step,
                         [step, pressed, &wizard, alsoStopAgainWhileAsked, byClosing](int value) {
                             // Acts on the first value of 1 or more and only once. With values 0,
                             // 2, 3 it ignores 0, presses at 2 and returns at 3. The flag is set
                             // before the key is sent, so progress reported while the question is
                             // open cannot press again.
                             if (*pressed || value < 1) {
                                 return;
                             }
                             *pressed = true;
                             if (alsoStopAgainWhileAsked) {
                                 // Calls Stop a second time from within the open question, the
                                 // case in which no second question may appear.
                                 wizard.prompts.whileOpen = [step] { step->runStop(); };
                             }
                             if (byClosing) {
                                 step->close();
                             } else {
                                 QTest::keyClick(step, Qt::Key_Return);
                             }
                             // Cleared after the key or the close call has returned, so that later
                             // prompts, such as the one for a completed search, do not call
                             // runStop.
                             wizard.prompts.whileOpen = nullptr;
                         });
    });
}

// A system on which every folder lies on the block device "sdz1", a partition of the disk
// "sdz" that the search reads.
class OneDiskDevices final : public DeviceTable {
public:
    // The two numbers only have to differ: blockName answers "sdz1" for the first and "sdz" for
    // anything else.
    static constexpr std::uint64_t partition = 7;
    static constexpr std::uint64_t disk = 8;
    // Has to equal the image path of the job's disk, so that identify tells the disk apart from
    // the folders.
    std::filesystem::path diskFile;

    // Never answers with nothing, even for a path that does not exist. A folder leads by number 7
    // to "sdz1" and through wholeDiskOf to "sdz"; the disk file leads by number 8 to "sdz" as
    // well, and that shared name is what places the folder on the disk being read.
    std::optional<FileIdentity> identify(const std::filesystem::path& path) const override {
        if (path == diskFile) {
            return FileIdentity{1, 1, true, disk};
        }
        return FileIdentity{partition, 2, false, 0};
    }
    std::optional<std::string> blockName(std::uint64_t deviceNumber) const override {
        return deviceNumber == partition ? "sdz1" : "sdz";
    }
    std::optional<std::string> wholeDiskOf(const std::string& name) const override {
        return name == "sdz1" ? std::optional<std::string>("sdz") : std::nullopt;
    }
    // With nothing beneath and no loop file, the partition's name is the one link from a folder to
    // the disk.
    std::vector<std::string> devicesBeneath(const std::string&) const override { return {}; }
    std::optional<std::filesystem::path> loopBackingFile(const std::string&) const override {
        return std::nullopt;
    }
};

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The checks stand outside the lambdas given to exitStatusInChild: the
// child only acts and records, and the parent judges the exit status, the record and the files
// left on disk.
class RawSearchStepsTest : public QObject {
    Q_OBJECT
private slots:
    void savingPathRefusals_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no folder chosen") << "empty";
        QTest::newRow("missing folder, not created") << "declined";
        QTest::newRow("folder that cannot be created") << "impossible";
        QTest::newRow("earlier results, not used") << "earlier";
        QTest::newRow("folder on the disk read, not used") << "same disk";
    }
    // Each row sets up one reason to refuse, then goes through the same keys and the same checks:
    // the expected prompt, the step still open, no path stored in the job, the focus back on Next,
    // and no new folder. As no row gets as far as a search, this runs in the test process and
    // needs no disk image.
    void savingPathRefusals() {
        QFETCH(QString, situation);
        test::WizardFixture wizard;
        prepareRawJob(wizard, {});
        const std::filesystem::path base = wizard.installFolder / "choices";
        std::filesystem::create_directories(base);
        // A regular file, used below as the parent of a folder that therefore cannot be created.
        test::writeWholeFile(base / "a-file", "x");
        std::filesystem::create_directories(base / "earlier");
        test::writeWholeFile(base / "earlier" / "eml0.eml", "an earlier mail");
        QString folder;
        QString expected;
        OneDiskDevices devices;
        if (situation == "same disk") {
            // The device table and the job's disk must name the same path. The table is declared
            // before the step, so it outlives the step that uses it through the context.
            devices.diskFile = "/dev/sdz";
            wizard.disks.disks[0].image = devices.diskFile;
            wizard.context.devices = &devices;
            folder = QString::fromStdString(base.string());
            expected = "The folder " + folder + " is on the disk being read (/dev/sdz: sdz1";
        } else if (situation == "declined") {
            folder = QString::fromStdString((base / "new").string());
            expected = "Path :- " + folder + " doesn't exists. Do you want to create this path ?";
        } else if (situation == "impossible") {
            folder = QString::fromStdString((base / "a-file" / "new").string());
            // Creation is attempted only after the question is answered with Yes, so this row may
            // show two prompts. That is why the check below looks at the last one.
            wizard.prompts.answerYes = true;
            expected = "Error Creating Path";
        } else if (situation == "earlier") {
            folder = QString::fromStdString((base / "earlier").string());
            expected = "The folder already holds eml0.eml";
        } else {
            // The remaining row, "empty", leaves the folder blank.
            expected = padded("Enter Saving Path", 50);
        }
        // Has to be set before the Browse click, which puts this folder into the path field.
        wizard.shell.chosenFolder = folder;
        SavingPathStep step(wizard.context);
        step.show();
        // The keys and focus checks below depend on the window being active.
        QVERIFY(QTest::qWaitForWindowActive(&step));
        if (!folder.isEmpty()) {
            QTest::mouseClick(step.browseButton(), Qt::LeftButton);
            QCOMPARE(wizard.shell.requests.last(),
                     QStringLiteral("chooser:Select Path for Saving Mails"));
        }
        QCOMPARE(step.pathField()->text(), folder);
        test::pressKey(&step, Qt::Key_Tab);
        test::pressKey(&step, Qt::Key_Tab);
        // Confirms that two Tabs reached Next, so the Return below acts on that button and not on
        // another control.
        QCOMPARE(wizard.state.focusPosition, int(SavingPathStep::NextPosition));
        test::pressKey(&step, Qt::Key_Return); // runs Next once the key is delivered
        // Next runs later from the event loop, so the prompt has to be waited for.
        QTRY_VERIFY(!wizard.prompts.shown.empty());
        QVERIFY2(wizard.prompts.shown.back().text.startsWith(expected),
                 qPrintable(wizard.prompts.shown.back().text));
        QVERIFY(step.isVisible());
        QVERIFY(wizard.job.savePath.empty());
        QCOMPARE(wizard.state.focusPosition, int(SavingPathStep::NextPosition));
        // The wizard's own focus position and Qt's focus widget are separate records, and both
        // must point to Next after the prompt.
        QCOMPARE(step.focusWidget(), step.frame().nextButton);
        QVERIFY(!std::filesystem::exists(base / "new"));
    }

    // Partition step, saving path step (a missing folder, created), the search, the end: the
    // mails as the engine writes them, the report, the helper started with "@", status 0.
    void wholeChainRecoversTheMailsAndEnds() {
        // Created in the parent, so the folder and the record are still there after the child has
        // ended.
        test::TempDir temp;
        const std::filesystem::path image = sampleDisk(temp.path());
        // Two levels are missing, "chosen" and "mails", so creating the path has to make both.
        const std::filesystem::path out = temp / "chosen" / "mails";
        const std::filesystem::path record = temp / "record.txt";
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture wizard;
            prepareRawJob(wizard, image);
            recordAtEnd(wizard, record);
            wizard.prompts.answerYes = true; // create the folder
            wizard.shell.chosenFolder = QString::fromStdString(out.string());
            // Registered before runNext, since the following step opens from there and the chain
            // runs on to the end of the process.
            test::whenShown<SavingPathStep>([](SavingPathStep* step) {
                step->runBrowse();
                test::pressKey(step, Qt::Key_Tab);
                test::pressKey(step, Qt::Key_Tab);
                test::pressKey(step, Qt::Key_Return);
            });
            PartitionStep step(wizard.context);
            step.show();
            step.runNext();
        });
        QCOMPARE(status, 0);
        const auto seen = readRecord(record);
        QCOMPARE(seen.at("exit"), QStringLiteral("0"));
        // The label counts sectors from 0, so the last one is the total less one: with 100 for
        // sampleImageSectors it reads "399 / 399". This also shows that the partition step passed
        // on the whole disk.
        const QString end = QString::number(4 * sampleImageSectors - 1);
        QCOMPARE(seen.at("sector"), end + " / " + end);
        QCOMPARE(seen.at("progress"), QStringLiteral("100"));
        QCOMPARE(seen.at("backShown"), QStringLiteral("1"));
        // Only the end is compared, because the question about creating the folder comes earlier
        // in the same list.
        QVERIFY2(seen.at("prompts").endsWith(QString::fromUtf8(mailSearchCompleted)),
                 qPrintable(seen.at("prompts")));
        QVERIFY2(seen.at("requests").endsWith("/DivuvodUD @"), qPrintable(seen.at("requests")));
        // The results folder is shown before the program ends.
        QVERIFY2(seen.at("requests").contains("folder:" + QString::fromStdString(out.string())),
                 qPrintable(seen.at("requests")));
        // Written to a folder of its own, so the reference files do not mix with those of the
        // search.
        const auto expected = engineMails(image, temp / "engine");
        // Without this, two empty results would compare as equal and the test would pass with
        // nothing recovered.
        QVERIFY(!expected.empty());
        QCOMPARE(filesIn(out), expected);
        QCOMPARE(seen.at("filesRecovered"), QString::number(expected.size()));
    }

    // Enter, or closing the window, asks the stop question; a second Stop while it is open asks
    // nothing more; No lets the search finish with every file.
    void stopAnsweredNoFinishesTheSearch_data() {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("Enter") << false;
        QTest::newRow("close box") << true;
    }
    void stopAnsweredNoFinishesTheSearch() {
        QFETCH(bool, byClosing);
        test::TempDir temp;
        const std::filesystem::path image = sampleDisk(temp.path());
        const std::filesystem::path record = temp / "record.txt";
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture wizard;
            prepareRawJob(wizard, image);
            recordAtEnd(wizard, record);
            // The steps that would normally fill in the range and saving path are skipped here,
            // and so is the creation of the folder.
            wizard.job.range = {0, 4 * sampleImageSectors};
            wizard.job.savePath = (temp / "out").string();
            std::filesystem::create_directories(temp / "out");
            pressEnterAtFirstProgress(true, wizard, byClosing);
            SearchStep step(wizard.context);
            step.exec();
        });
        QCOMPARE(status, 0);
        const auto seen = readRecord(record);
        const QStringList prompts = seen.at("prompts").split('|');
        // Exactly one, although runStop was called again while the question was open.
        QCOMPARE(prompts.count(QString::fromUtf8(stopSearchQuestion)), 1);
        QCOMPARE(prompts.last(), QString::fromUtf8(mailSearchCompleted));
        QCOMPARE(filesIn(temp / "out"), engineMails(image, temp / "engine"));
    }

    // Yes ends the search at its next checkpoint: the files completed stay, none is half
    // written, the report counts what was written, the helper is started.
    void stopAnsweredYesKeepsWhatWasCompleted() {
        test::TempDir temp;
        const std::filesystem::path image = sampleDisk(temp.path());
        const std::filesystem::path record = temp / "record.txt";
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture wizard;
            prepareRawJob(wizard, image);
            recordAtEnd(wizard, record);
            wizard.prompts.answerYes = true;
            wizard.job.range = {0, 4 * sampleImageSectors};
            wizard.job.savePath = (temp / "out").string();
            std::filesystem::create_directories(temp / "out");
            pressEnterAtFirstProgress(false, wizard);
            SearchStep step(wizard.context);
            step.exec();
        });
        QCOMPARE(status, 0);
        const auto seen = readRecord(record);
        // Compares the whole list, so the question was asked once and no message about a completed
        // search followed.
        QCOMPARE(seen.at("prompts"), QString::fromUtf8(stopSearchQuestion));
        QVERIFY2(seen.at("requests").endsWith("/DivuvodUD @"), qPrintable(seen.at("requests")));
        const auto written = filesIn(temp / "out");
        QCOMPARE(seen.at("filesRecovered"), QString::number(written.size()));
        const auto all = engineMails(image, temp / "engine");
        // How many files are complete at the stop is left open. Each one present must have the
        // same bytes as the engine's file of that name, and at() throws for a name the engine did
        // not write.
        for (const auto& [name, bytes] : written) {
            QVERIFY2(!name.starts_with('.'), name.c_str()); // no hidden partial file
            QCOMPARE(bytes, all.at(name));
        }
        const std::string report = test::readWholeFile(seen.at("report").toStdString());
        // The line ending is part of the search text, so that a count of 1 does not match a report
        // that says 12.
        QVERIFY2(report.find("Total File(s) Recovered : " + std::to_string(written.size()) +
                             "\r\n") != std::string::npos,
                 report.c_str());
    }

    // An output that cannot be written ends the search: a box names the file and the reason,
    // and nothing says the search completed.
    void anOutputFailureIsNamedBeforeTheEnd() {
        test::TempDir temp;
        const std::filesystem::path image = sampleDisk(temp.path());
        const std::filesystem::path record = temp / "record.txt";
        // A file cannot be opened for writing where a folder has the same name, so the output
        // fails whatever the permissions. It has to be in place before the search starts.
        std::filesystem::create_directories(temp / "out" / "eml1.eml"); // a folder in the way
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture wizard;
            prepareRawJob(wizard, image);
            recordAtEnd(wizard, record);
            wizard.job.range = {0, 4 * sampleImageSectors};
            wizard.job.savePath = (temp / "out").string();
            SearchStep step(wizard.context);
            step.exec();
        });
        // A failed output still ends the program with status 0; the failure shows only in the
        // prompt and the count.
        QCOMPARE(status, 0);
        const auto seen = readRecord(record);
        const QStringList prompts = seen.at("prompts").split('|');
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts[0].contains(QString::fromStdString((temp / "out" / "eml1.eml").string())),
                 qPrintable(prompts[0]));
        QVERIFY2(prompts[0].startsWith(QLatin1String("The search stopped")),
                 qPrintable(prompts[0]));
        // One file was completed before the blocked one, and it still counts.
        QCOMPARE(seen.at("filesRecovered"), QStringLiteral("1"));
    }

    // Start and end are equal, so there are 100 - 100 = 0 sectors to read. The step must still
    // reach its end, with full progress and no files, without dividing by the empty length.
    void anEmptyRangeEndsAtOnce() {
        test::TempDir temp;
        const std::filesystem::path image = sampleDisk(temp.path());
        const std::filesystem::path record = temp / "record.txt";
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture wizard;
            prepareRawJob(wizard, image);
            recordAtEnd(wizard, record);
            wizard.job.range = {100, 100};
            wizard.job.savePath = temp.path().string();
            SearchStep step(wizard.context);
            step.exec();
        });
        QCOMPARE(status, 0);
        const auto seen = readRecord(record);
        // The last sector is the exclusive end less one, 100 - 1 = 99, and the position shown is
        // the same.
        QCOMPARE(seen.at("sector"), QStringLiteral("99 / 99"));
        QCOMPARE(seen.at("progress"), QStringLiteral("100"));
        QCOMPARE(seen.at("filesRecovered"), QStringLiteral("0"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RawSearchStepsTest)
#include "RawSearchStepsTest.moc"
