// The wizard over the real disk engine: an image file built here becomes disk 0, discovery
// runs the probe helper from the install folder, and the partition step reads its table.
#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "disk/PartitionImage.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/PropertyList.h"

#include <QLineEdit>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

constexpr std::uint32_t partitionFirstSector = 63;
constexpr std::uint32_t partitionSectorCount = 4033;
constexpr std::uint64_t imageSectors = 8192;

std::filesystem::path writeImage(const std::filesystem::path& file) {
    test::MemoryDisk disk = test::diskWithSignature(imageSectors);
    test::putEntry(disk, 0, 0, 0x0B, partitionFirstSector, partitionSectorCount);
    test::putText(disk, partitionFirstSector, 82, "FAT32   ");
    test::putSignature(disk, partitionFirstSector);
    const auto& bytes = disk.data();
    test::writeWholeFile(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file;
}

} // namespace

class EngineCatalogTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheDisksAndPartitionsOfAnImage() {
        test::WizardFixture wizard;
        const std::filesystem::path registryFile = wizard.installFolder / "registry.sqlite";
        SqliteRegistry registry(registryFile);
        SettingsStore settings(registry);
        settings.writeProductSetting(installFolderValue, wizard.installFolder.path().string());
        test::RecordingMessageBox messages;
        const auto disks = makeEngineDiskCatalog(
            settings, DeviceMap::ofImages({writeImage(wizard.installFolder / "disk.img")}),
            registryFile, messages);
        WizardContext context{wizard.job,   wizard.state,   settings,     *disks,
                              wizard.texts, wizard.prompts, wizard.shell, wizard.processEnd};
        WizardFlow flow(context);

        FirstStep step(context);
        step.show();
        QVERIFY(QTest::qWaitForWindowActive(&step));
        QCOMPARE(step.diskTree()->root()->childCount(), 1);
        test::clickItem(step.diskTree(), QStringLiteral("Disk0"));
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 0"));
        QVERIFY(step.propertyList()->rows().join('\n').contains("Disk Size  : 4 MB"));

        QStringList partitions;
        QString startField;
        QString endField;
        QStringList rows;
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
        QVERIFY(rows.contains(QStringLiteral("Partition Size : 2 MB")));
        QVERIFY(messages.shown.empty());
        QVERIFY(wizard.prompts.shown.empty());
    }
};

QTEST_MAIN(EngineCatalogTest)
#include "EngineCatalogTest.moc"
