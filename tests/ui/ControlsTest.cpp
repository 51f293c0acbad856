// The drawn controls: the percentage the progress bar prints, the hover state of the push
// button, and the icon button's tooltip and click.
#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/PercentProgressBar.h"
#include "controls/RoundedGroupBox.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kelvane::controls;

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void progressBarPrintsWholePercent_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 100 << 0 << "0%";
        QTest::newRow("rounded down") << 0 << 3 << 2 << "66%";
        QTest::newRow("done") << 0 << 1000 << 1000 << "100%";
        QTest::newRow("offset range") << 50 << 150 << 75 << "25%";
        QTest::newRow("empty range") << 0 << 0 << 0 << "0%";
        QTest::newRow("wide range") << 0 << 2147483647 << 2147483646 << "99%";
    }
    void progressBarPrintsWholePercent() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, text);
        PercentProgressBar bar;
        bar.setRange(minimum, maximum);
        bar.setValue(value);
        QCOMPARE(bar.text(), text);
        bar.resize(200, 20);
        QVERIFY(!bar.grab().isNull());
    }

    void hoverButtonTracksTheMouse() {
        QWidget window;
        auto* button = new HoverButton(QStringLiteral("Ne&xt"), QIcon(), &window);
        button->setGeometry(10, 10, 80, 24);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(button, &QPushButton::clicked);
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(button, &enter);
        QVERIFY(button->isHovered());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QVERIFY(!button->isHovered());
        QVERIFY(!button->autoDefault()); // Enter is the keyboard model's, not the dialog's
    }

    void iconButtonNamesItselfAndClicks() {
        IconButton button(QIcon(), QStringLiteral("View Report"));
        QCOMPARE(button.toolTip(), QStringLiteral("View Report"));
        button.resize(button.sizeHint());
        button.show();
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!button.grab().isNull());
    }

    void groupBoxDrawsWithAndWithoutTitle() {
        for (const QString& title : {QString(), QStringLiteral("Select Disk")}) {
            RoundedGroupBox box(title);
            box.resize(160, 100);
            QVERIFY(!box.grab().isNull());
        }
    }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
