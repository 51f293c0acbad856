// The drawn controls: the percentage the progress bar prints, the hover state of the push
// button, the icon button's tooltip, click and the pixels around its icon.
#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/PercentProgressBar.h"
#include "controls/RoundedGroupBox.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kelvane::controls;

// Drives the drawn controls as real widgets and checks them in two ways: by their state (text,
// hover, tooltip, click counts) and by the pixels they paint into a grabbed picture. Qt Test runs
// the slots one by one, and a slot with a "_data" partner once per row of it, the columns fetched
// by name and type. Each test builds its own widgets, so no state passes between them. The tests
// that need a real window show it and wait for it before sending events or reading pixels.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void progressBarPrintsWholePercent_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 100 << 0 << "0%";
        // 2 of 3 is 66.67 percent, so rounding to nearest would print 67%.
        QTest::newRow("rounded down") << 0 << 3 << 2 << "66%";
        QTest::newRow("done") << 0 << 1000 << 1000 << "100%";
        // The percentage counts from the minimum: (75 - 50) of (150 - 50) is 25%, not the 50% that
        // 75 of 150 would give.
        QTest::newRow("offset range") << 50 << 150 << 75 << "25%";
        // With minimum equal to maximum the span is zero, so a plain division would fail; the text
        // must still be 0%.
        QTest::newRow("empty range") << 0 << 0 << 0 << "0%";
        // 2147483646 times 100 does not fit a 32-bit int, so the product needs a wider type. One
        // step short of the end must also not print 100%.
        QTest::newRow("wide range") << 0 << 2147483647 << 2147483646 << "99%";
    }
    void progressBarPrintsWholePercent() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, text);
        PercentProgressBar bar;
        // The range is set before the value, so the value already lies within it when it arrives.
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
        // The enter event is sent by hand, so the test does not depend on where the real pointer
        // is. The button sits at (10, 10), so its local point (5, 5) is (15, 15) in the window.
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
        // The count is read only after the second click, so it must stay at 1: the disabled button
        // adds nothing.
        button.setEnabled(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!button.grab().isNull());
    }

    // Hovered and focused, the button draws a frame over the background around its icon; the
    // background beside the icon stays as it is (it once filled black).
    void iconButtonKeepsTheBackgroundBesideItsIcon_data() {
        QTest::addColumn<bool>("focused");
        QTest::newRow("hovered") << false;
        QTest::newRow("focused") << true;
    }
    void iconButtonKeepsTheBackgroundBesideItsIcon() {
        QFETCH(bool, focused);
        const QColor background(0xd0, 0xe8, 0xc8);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(80, 60);
        QPixmap iconPicture(16, 16);
        iconPicture.fill(Qt::red);
        auto* button = new IconButton(QIcon(iconPicture), QStringLiteral("Exit"), &window);
        button->setGeometry(20, 10, 32, 32);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (focused) {
            // A widget has keyboard focus only while its window is active, so activation comes
            // first and the wait covers the window system's delay.
            window.activateWindow();
            button->setFocus();
            QVERIFY(QTest::qWaitFor([&] { return button->hasFocus(); }));
        } else {
            QEnterEvent enter(QPointF(5, 5), QPointF(25, 15), QPointF(25, 15));
            QApplication::sendEvent(button, &enter);
        }
        // The whole window is grabbed because geometry() is in the parent's coordinates, so the
        // button's rectangle indexes the picture directly.
        const QImage picture = window.grab().toImage();
        // Between the frame and the 16-pixel icon in the middle, on all four sides.
        const QRect place = button->geometry();
        // The button covers x 20 to 51 and y 10 to 41, with its centre at (35, 25). A centred
        // 16-pixel icon covers x 28 to 43 and y 18 to 33, so the points at x 24 and 47 and at y 14
        // and 37 lie clear of it.
        for (const QPoint beside : {QPoint(place.left() + 4, place.center().y()),
                                    QPoint(place.right() - 4, place.center().y()),
                                    QPoint(place.center().x(), place.top() + 4),
                                    QPoint(place.center().x(), place.bottom() - 4)}) {
            QCOMPARE(picture.pixelColor(beside), background);
        }
        QCOMPARE(picture.pixelColor(place.center()), QColor(Qt::red));
        // The frame itself is drawn: the state shows.
        QVERIFY(picture.pixelColor(place.left(), place.center().y()) != background);
    }

    // Our drawn buttons show the focus as a frame in the highlight colour.
    void drawnButtonsShowTheirFocus_data() {
        QTest::addColumn<bool>("iconButton");
        QTest::newRow("icon button") << true;
        QTest::newRow("push button") << false;
    }
    void drawnButtonsShowTheirFocus() {
        QFETCH(bool, iconButton);
        QWidget window;
        window.resize(160, 60);
        QAbstractButton* button =
            iconButton ? static_cast<QAbstractButton*>(
                             new IconButton(QIcon(), QStringLiteral("Help"), &window))
                       : new HoverButton(QStringLiteral("Ne&xt"), QIcon(), &window);
        // A second widget that can take the focus, so the button can lose it again while the
        // window stays active.
        auto* other = new QPushButton(QStringLiteral("Other"), &window);
        button->setGeometry(10, 10, 80, 30);
        other->setGeometry(100, 10, 50, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor highlight = button->palette().color(QPalette::Highlight);
        const QPoint edge(0, button->height() / 2);
        // Focus is given first and then taken away, so the second pass also proves that the frame
        // disappears.
        for (const bool focused : {true, false}) {
            (focused ? static_cast<QWidget*>(button) : other)->setFocus();
            QTRY_COMPARE(button->hasFocus(), focused);
            const QImage picture = button->grab().toImage();
            // Both sides are bools: the edge pixel must have the highlight colour when focused and
            // must not have it otherwise. With the next check this asks for a frame at least two
            // pixels wide at the left edge.
            QCOMPARE(picture.pixelColor(edge) == highlight, focused);
            QCOMPARE(picture.pixelColor(edge.x() + 1, edge.y()) == highlight, focused);
        }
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
