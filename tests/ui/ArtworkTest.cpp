// The artwork: the side picture and the banner meet without a gap or a seam, every icon has
// pixels of its own for double-density screens, and each side picture is installed in both
// densities, the sharper one shown where the place is larger than the ordinary one.
#include "ui/Artwork.h"

#include "WizardFixture.h"
#include "ui/FirstStep.h"
#include "ui/MenuCommands.h"
#include "ui/StepFrame.h"

#include <QLabel>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT
private slots:
    // Across the header band, the last column of the side picture and the first of the banner
    // are the same colour, and nothing lies between them.
    void sidePictureAndBannerMeetWithoutASeam() {
        test::WizardFixture wizard;
        FirstStep step(wizard.context);
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        const StepFrame& frame = step.frame();
        QCOMPARE(frame.sidePicture->geometry().right() + 1, frame.banner->x());
        QCOMPARE(frame.sidePicture->geometry().top(), frame.banner->geometry().top());
        QCOMPARE(frame.sidePicture->height(), frame.banner->height());
        const QImage band = frame.body()->grab().toImage();
        const int seam = frame.banner->x();
        int rowsCompared = 0;
        for (int y = frame.banner->y() + 1; y < frame.banner->geometry().bottom(); ++y) {
            const int distance =
                colourDistance(band.pixelColor(seam - 1, y), band.pixelColor(seam, y));
            QVERIFY2(distance <= 8, qPrintable(QStringLiteral("row %1 differs by %2")
                                                   .arg(y - frame.banner->y())
                                                   .arg(distance)));
            ++rowsCompared;
        }
        QVERIFY(rowsCompared > 20);
    }

    void everyIconHasDoubleDensityPixels() {
        const QList<QIcon> icons = {artwork::reportIcon(),
                                    artwork::helpIcon(),
                                    artwork::exitIcon(),
                                    artwork::nextIcon(),
                                    artwork::backIcon(),
                                    artwork::computerIcon(),
                                    artwork::diskIcon(),
                                    artwork::rowIcon(),
                                    artwork::menuPicture(MenuCommand::online),
                                    artwork::menuPicture(MenuCommand::telephonic)};
        for (const QIcon& icon : icons) {
            const QList<QSize> sizes = icon.availableSizes();
            QVERIFY(sizes.contains(QSize(16, 16)));
            QVERIFY(sizes.contains(QSize(32, 32)));
        }
        // The task switcher asks for large ones.
        QVERIFY(artwork::applicationIcon().availableSizes().contains(QSize(256, 256)));
        // Drawn, not blank: the middle of the disk icon at twice the size has colour.
        const QImage disk = artwork::diskIcon().pixmap(QSize(32, 32)).toImage();
        QVERIFY(qAlpha(disk.pixel(16, 20)) == 255);
    }

    void sidePicturesAreInstalledInBothDensities() {
        test::WizardFixture wizard;
        const std::string folder = wizard.installFolder.path().string();
        for (const QString& name : artwork::sidePictureNames()) {
            QPixmap ordinary;
            QVERIFY(ordinary.load(QString::fromStdString(folder) + QLatin1Char('/') + name));
            const QPixmap small = installPicture(folder, name, ordinary.size());
            QCOMPARE(small.size(), ordinary.size());
            const QPixmap sharp = installPicture(folder, name, ordinary.size() * 2);
            QCOMPARE(sharp.size(), ordinary.size() * 2);
        }
        QVERIFY(installPicture(folder, QStringLiteral("missing.bmp"), QSize(999, 99)).isNull());
    }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
