// The wizard over the real disk engine: an image file built here becomes disk 0, discovery
// runs the probe helper from the install folder, and the partition step reads its table; a
// disk that cannot be read says why, in its properties and once at start-up.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "disk/PartitionImage.h"
#include "support/ToolImage.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/PropertyList.h"
#include "ui/UnreadableDisks.h"

#include <QLineEdit>
#include <QtTest>
#include <sstream>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Sectors 63 up to 4096: 63 + 4033 = 4096 is the first sector after the partition, and it is the
// end field the first test expects. Change either number and both field checks change with it.
constexpr std::uint32_t partitionFirstSector = 63;
constexpr std::uint32_t partitionSectorCount = 4033;
// 8192 sectors of 512 bytes are 4,194,304 bytes, the "4 MB" both disk size checks look for. The
// partition has to end at or before this count.
constexpr std::uint64_t imageSectors = 8192;

// Builds the disk in memory and writes it out whole: one entry in the partition table, then a boot
// sector at the partition's first sector. The file system name in that sector is blank-padded to
// eight characters.
std::filesystem::path writeImage(const std::filesystem::path& file) {
    test::MemoryDisk disk = test::diskWithSignature(imageSectors);
    test::putEntry(disk, 0, 0, 0x0B, partitionFirstSector, partitionSectorCount);
    test::putText(disk, partitionFirstSector, 82, "FAT32   ");
    test::putSignature(disk, partitionFirstSector);
    const auto& bytes = disk.data();
    // The view carries its length because the image is mostly zero bytes; built from the pointer
    // alone it would stop at the first of them.
    test::writeWholeFile(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file;
}

// The engine's disk catalog over `images`, with the wizard's install folder in its settings.
struct EngineCatalog {
    // The install folder goes into the settings before the catalog is made from them, since
    // discovery finds its probe helper through that folder. The images take disk numbers in the
    // order given, from 0.
    EngineCatalog(test::WizardFixture& wizard, const std::vector<std::filesystem::path>& images)
        : registryFile(wizard.installFolder / "registry.sqlite"), registry(registryFile),
          settings(registry) {
        settings.writeProductSetting(installFolderValue, wizard.installFolder.path().string());
        disks =
            makeEngineDiskCatalog(settings, DeviceMap::ofImages(images), registryFile, messages);
    }
    // Members are built in this order and each needs the one before: the registry opens this path,
    // and the settings work on the registry.
    std::filesystem::path registryFile;
    SqliteRegistry registry;
    SettingsStore settings;
    // Keeps each message the catalog raises, so a test can assert that a good image raised none.
    test::RecordingMessageBox messages;
    // Declared last so that it is destroyed first, while the settings and the message box it was
    // given still exist.
    std::unique_ptr<DiskCatalog> disks;
};

} // namespace

class EngineCatalogTest : public QObject {
    Q_OBJECT
private slots:
    // Follows one image through two steps: the first step lists the disk and its size, then Next
    // opens the partition step, which has to show the partition written by writeImage.
    void showsTheDisksAndPartitionsOfAnImage() {
        test::WizardFixture wizard;
        EngineCatalog engine(wizard, {writeImage(wizard.installFolder / "disk.img")});
        // The settings and disks come from the engine, the rest from the fixture, so the steps
        // read the real image file while prompts and shell requests are still only recorded.
        WizardContext context{wizard.job,   wizard.state,   engine.settings, *engine.disks,
                              wizard.texts, wizard.prompts, wizard.shell,    wizard.processEnd};
        WizardFlow flow(context);

        FirstStep step(context);
        step.show();
        QVERIFY(QTest::qWaitForWindowActive(&step));
        QCOMPARE(step.diskTree()->root()->childCount(), 1);
        test::clickItem(step.diskTree(), QStringLiteral("Disk0"));
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 0"));
        QVERIFY(step.propertyList()->rows().join('\n').contains("Disk Size  : 4 MB"));

        // Filled inside the callback and compared after it. A failing QCOMPARE returns from the
        // function it stands in, so inside the callback it would skip runBack and leave the
        // partition step open.
        QStringList partitions;
        QString startField;
        QString endField;
        QStringList rows;
        // Has to be set up before Next is clicked, because the comparisons follow the click
        // directly and expect the callback to have run.
        test::whenShown<PartitionStep>([&](PartitionStep* partition) {
            QTreeWidgetItem* diskItem = partition->diskTree()->root()->child(0);
            for (int i = 0; i < diskItem->childCount(); ++i) {
                partitions << diskItem->child(i)->text(0);
            }
            test::clickItem(partition->diskTree(), QStringLiteral("Partition - 1 ( FAT32 )"));
            startField = partition->startField()->text();
            endField = partition->endField()->text();
            rows = partition->propertyList()->rows();
            partition->runBack();
        });
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        QCOMPARE(partitions, QStringList({"Partition - 1 ( FAT32 )"}));
        QCOMPARE(startField, QStringLiteral("63"));
        QCOMPARE(endField, QStringLiteral("4096"));
        // 4033 sectors of 512 bytes are 2,064,896 bytes, about 1.97 times 1,048,576, so the size
        // shown is a rounded one.
        QVERIFY(rows.contains(QStringLiteral("Partition Size : 2 MB")));
        QVERIFY(engine.messages.shown.empty());
        QVERIFY(wizard.prompts.shown.empty());
    }

    // An image gone after discovery listed it: its properties and the complete disk say why
    // it shows nothing.
    void aDiskThatCannotBeReadSaysWhyInItsProperties() {
        test::WizardFixture wizard;
        const std::filesystem::path image = writeImage(wizard.installFolder / "disk.img");
        EngineCatalog engine(wizard, {image});
        const auto& disks = engine.disks;
        // Discovery has to run while the file still exists; the later calls then ask for disk 0 by
        // its number.
        QCOMPARE(disks->discoverDisks(), std::vector<int>{0});
        const std::string problemRow = "Cannot Be Read   : it does not exist";
        const auto hasProblemRow = [&](const std::vector<std::string>& rows) {
            return std::find(rows.begin(), rows.end(), problemRow) != rows.end();
        };
        // Checked before the file is removed, so that the row found afterwards can only come from
        // the loss of the file.
        QVERIFY(!hasProblemRow(disks->diskPropertyRows(0)));
        std::filesystem::remove(image);
        // The same call now gives another answer, so the properties depend on the file's present
        // state and not on what discovery saw.
        QVERIFY(hasProblemRow(disks->diskPropertyRows(0)));
        // A lost disk gives an empty list here, not an exception; the reason is found only in the
        // property rows.
        QVERIFY(disks->readPartitions(0).empty());
        QVERIFY(hasProblemRow(disks->partitionDetails(0, completeDiskIndex, "x").rows));
    }

    // Every disk that cannot be read is named with its reason once on stderr and once in a
    // message; a lack of permission adds what to do about it.
    void unreadableDisksAreToldOnce() {
        test::TempDir folder;
        const std::filesystem::path readable = writeImage(folder / "disk.img");
        const std::filesystem::path missing = folder / "missing.img";
        // The readable image is disk 0 and is left out of the result, so the single entry has
        // number 1: numbers are positions in the map, not in the result.
        const std::vector<UnreadableDisk> found =
            unreadableDisks(DeviceMap::ofImages({readable, missing}));
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found[0].diskNumber, 1);
        QCOMPARE(found[0].reason, std::string("it does not exist"));
        // A folder given as an image is told the same way, not by ending the wizard.
        const std::vector<UnreadableDisk> asFolder =
            unreadableDisks(DeviceMap::ofImages({folder.path()}));
        QCOMPARE(asFolder.size(), std::size_t(1));
        QCOMPARE(asFolder[0].reason, std::string("it is a directory"));

        std::vector<UnreadableDisk> told = found;
        // The permission case is put in by hand, so the test needs no device at that path and
        // gives the same result when run as root.
        told.push_back({2, "/dev/sdz", "no read permission"});
        std::ostringstream err;
        test::ScriptedPrompter prompts;
        tellUnreadableDisks(told, err, prompts, QStringLiteral("Kelvane for Incredimail"));
        // One line for each disk, then the permission advice a single time at the end, although
        // only Disk2 lacks permission.
        QCOMPARE(err.str(), "kelvane-wizard: cannot read Disk1 (" + missing.string() +
                                "): it does not exist\n"
                                "kelvane-wizard: cannot read Disk2 (/dev/sdz): no read permission\n"
                                "kelvane-wizard: reading a disk needs read permission: run as "
                                "root or as a member of the disk group\n");
        // Two disks, one prompt: the reasons are gathered into a single text.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        const QString text = prompts.shown[0].text;
        QVERIFY(text.contains(
            QString::fromStdString("Disk1 (" + missing.string() + "): it does not exist")));
        QVERIFY(text.contains(QStringLiteral("Disk2 (/dev/sdz): no read permission")));
        QVERIFY(text.contains(QStringLiteral("run as root or as a member of the disk group")));

        tellUnreadableDisks({}, err, prompts, QStringLiteral("Kelvane for Incredimail"));
        QCOMPARE(prompts.shown.size(), std::size_t(1)); // nothing to tell, nothing shown
    }

    // An E01 of a GPT disk is listed like any disk: its media's size, the GPT's partition by
    // its type, with its name among the partition's rows.
    void listsAGptDiskInAnE01LikeAnyDisk() {
        if (!test::findTool("sfdisk") || !test::findTool("ewfacquire")) {
            QSKIP("sfdisk or ewfacquire is not installed (make deps installs them)");
        }
        test::WizardFixture wizard;
        const std::filesystem::path raw = wizard.installFolder / "gpt.img";
        // sfdisk writes its table into an existing file, so the image first gets its full size,
        // 8192 * 512 zero bytes.
        test::writeWholeFile(raw, std::string(imageSectors * 512, '\0'));
        // An sfdisk script; start and size count sectors. The type given here is the one that has
        // to come back as "Basic data".
        test::writeWholeFile(wizard.installFolder / "table",
                             "label: gpt\nstart=2048, size=4096, "
                             "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=\"Mail store\"\n");
        std::string log;
        // Run through a shell because sfdisk reads the script from standard input. The quotes keep
        // a folder name with blanks in one piece.
        QVERIFY2(test::runTool("sh",
                               {"-c", "sfdisk -q '" + raw.string() + "' < '" +
                                          (wizard.installFolder / "table").string() + "'"},
                               log),
                 log.c_str());
        const std::filesystem::path e01 = wizard.installFolder / "gpt.E01";
        // The target is named without an extension; ewfacquire adds .E01 itself, which gives the
        // path in e01.
        QVERIFY2(
            test::runTool("ewfacquire",
                          {"-u", "-q", "-t", (wizard.installFolder / "gpt").string(), raw.string()},
                          log),
            log.c_str());
        EngineCatalog engine(wizard, {e01});
        QCOMPARE(engine.disks->discoverDisks(), std::vector<int>{0});
        const std::vector<std::string> diskRows = engine.disks->diskPropertyRows(0);
        // The size is that of the disk held in the E01, 4 MB, and not the size of the E01 file.
        QVERIFY(std::find(diskRows.begin(), diskRows.end(), "Disk Size  : 4 MB") != diskRows.end());
        QCOMPARE(engine.disks->readPartitions(0),
                 std::vector<std::string>{"Partition - 1 ( Basic data )"});
        // Index 0 is the first entry of readPartitions, the one labelled "Partition - 1": indexes
        // count from 0, labels from 1.
        const PartitionDetails details = engine.disks->partitionDetails(0, 0, "Recover and Repair");
        QVERIFY(std::find(details.rows.begin(), details.rows.end(),
                          "Partition Name : Mail store") != details.rows.end());
        QCOMPARE(details.startField, std::string("2048"));
        // 2048 + 4096 = 6144, again the first sector after the partition, as for the image with
        // the FAT32 partition.
        QCOMPARE(details.endField, std::string("6144"));
        QVERIFY(engine.messages.shown.empty());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(EngineCatalogTest)
#include "EngineCatalogTest.moc"
