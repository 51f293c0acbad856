// Every step and dialog fits the screen's free area, with room for the window manager's frame,
// whatever font size the desktop offers. The test runs on a 1280 x 720 screen with the font of
// 96 dpi and with that of 144 dpi (half as large again); a message shows a long path whole.
#include "ui/ScreenFit.h"

#include "WizardFixture.h"
#include "job/RecoveryMode.h"
#include "ui/CommonCommands.h"
#include "ui/FirstStep.h"
#include "ui/MessageBoxWidth.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Empty when `window`, shown, fits the free area with room for a frame; else what is too big.
QString overflowOf(const QString& name, QWidget& window) {
    // Shown without running the event loop, which would start a step's worker.
    window.show();
    const QRect available = window.screen()->availableGeometry();
    // frameGeometry() is enlarged by the frame allowance, so on a free area of 1280 x 720 a window
    // passes up to 1280 - windowFrameWidth by 720 - windowFrameHeight, that exact size included.
    const QSize needed = window.frameGeometry().size() + QSize(windowFrameWidth, windowFrameHeight);
    window.hide();
    if (needed.width() <= available.width() && needed.height() <= available.height()) {
        return {};
    }
    // The numbers are the window's own, without the allowance, so a window can be reported here
    // although the printed size is no larger than the screen.
    return QStringLiteral("%1 is %2 x %3 on a %4 x %5 screen")
        .arg(name)
        .arg(window.frameGeometry().width())
        .arg(window.frameGeometry().height())
        .arg(available.width())
        .arg(available.height());
}

} // namespace

// Qt Test runs the private slots. The one ending in _data supplies the rows for the slot it is
// named after, which therefore runs once per font scale.
class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindowFitsTheScreen_data() {
        // The column's name and type must match the QFETCH in the test.
        QTest::addColumn<double>("fontScale");
        QTest::newRow("96 dpi") << 1.0;
        // 144 / 96 = 1.5, so a desktop font of 10 points is tested at 15.
        QTest::newRow("144 dpi") << 1.5;
    }
    void everyWindowFitsTheScreen() {
        QFETCH(double, fontScale);
        // The limits below assume this size; on another screen the test ends here, before the font
        // is changed.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1280, 720));
        const QFont desktopFont = QApplication::font();
        QFont font = desktopFont;
        font.setPointSizeF(desktopFont.pointSizeF() * fontScale);
        QApplication::setFont(font);
        // Runs on every return, a failed check included; otherwise the enlarged font would stay
        // set for the tests that follow.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(desktopFont); });
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        wizard.job.installFolder = wizard.installFolder.path().string();
        // Faults are gathered instead of failing at the first, so that one run names all the
        // windows that are too large.
        QStringList faults;
        const auto check = [&faults](const QString& name, QWidget& window) {
            if (const QString fault = overflowOf(name, window); !fault.isEmpty()) {
                faults << fault;
            }
        };
        {
            // The blocks destroy one step before the next is built, and the mode is changed only
            // between blocks.
            FirstStep step(wizard.context);
            check(QStringLiteral("first step"), step);
        }
        chooseMode(wizard.job, RecoveryMode::RecoverAndRepair);
        wizard.state.wizardDepth = 1;
        {
            PartitionStep step(wizard.context);
            check(QStringLiteral("partition step"), step);
        }
        {
            SavingPathStep step(wizard.context);
            check(QStringLiteral("saving path step"), step);
        }
        {
            SearchStep step(wizard.context);
            check(QStringLiteral("search step"), step);
        }
        chooseMode(wizard.job, RecoveryMode::RepairIncredimailFile);
        {
            RepairPathsStep step(wizard.context);
            check(QStringLiteral("repair paths step"), step);
            ResultsDialog results(wizard.context);
            check(QStringLiteral("results"), results);
        }
        CommonCommands commands(wizard.context);
        for (const bool about : {true, false}) {
            // The handler has to be in place before the box opens. It measures the box, then
            // rejects it so that the loop can go on.
            test::whenShown<QDialog>([&](QDialog* box) {
                check(about ? QStringLiteral("about box") : QStringLiteral("telephone box"), *box);
                box->reject();
            });
            about ? commands.showAbout(nullptr) : commands.showTelephonic(nullptr);
        }
        for (const QString& fault : faults) {
            qWarning("%s", qPrintable(fault));
        }
        QVERIFY2(faults.isEmpty(), "windows larger than the screen (listed above)");
    }

    // A path longer than any box can be wide is broken after its separators, never cut off.
    void aMessageShowsALongPathWhole() {
        // This is 115 characters without a space. Used twice in a row below it makes a run of 230,
        // and the 40 x's hold no separator to break at.
        const QString path = QStringLiteral("/media/user/backup-disk/") +
                             QString(40, QLatin1Char('x')) +
                             QStringLiteral("/recovered/mails/from-the-old-laptop/inbox/eml0.eml");
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Kelvane for Incredimail"),
                        QStringLiteral("The search stopped: ") + path + path +
                            QStringLiteral(" could not be written (Read-only file system)."));
        // Comes before show(), so that the box is laid out with what this sets.
        keepLinesWhole(box);
        box.show();
        // Lets the layout take effect, as the label's size is read next.
        QCoreApplication::processEvents();
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label != nullptr);
        // Measures the text wrapped at the label's real width; 100000 leaves the height
        // practically unlimited. A piece that cannot be broken makes the rectangle wider than the
        // label, and too many lines make it higher; the next two checks catch one each.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= label->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(label->width())));
        QVERIFY(label->height() >= needed.height());
        QVERIFY(box.frameGeometry().width() <= box.screen()->availableGeometry().width());
        // Zero-width spaces (U+200B) are invisible break points. They are dropped on both sides,
        // so only missing or changed visible characters count.
        QCOMPARE(label->text().remove(QChar(u'\u200B')), box.text().remove(QChar(u'\u200B')));
    }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
