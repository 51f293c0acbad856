// Every step and dialog, in the four languages and at the default and a large font: each
// caption fits its control (labels, buttons, mode buttons, group titles, column headers),
// nothing is pushed out of its window, and the steps grow with their font.
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/RoundedGroupBox.h"
#include "job/RecoveryMode.h"
#include "ui/AboutBox.h"
#include "ui/FirstStep.h"
#include "ui/MessageBoxWidth.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"
#include "ui/TelephonicBox.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

constexpr int largePointSize = 15;

// The caption as drawn, without its shortcut marks: "&Next" gives "Next" and "A && B" gives "A &
// B".
QString shown(const QString& caption) {
    QString text = caption;
    // Doubled ampersands are parked as \x01 first, as the removal of single ones would take them
    // too.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The width in pixels of the longest line. Captions may use CR LF, and the CR is dropped so that
// it adds no width.
int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(QString(line).remove('\r')));
    }
    return widest;
}

// The parts of tree views, line edits and the menu bar are theirs, not captions of a step.
bool isPartOfAnotherControl(const QWidget* control, const QWidget* window) {
    // The climb stops at the window, so only controls between the two count and the window's own
    // class does not matter.
    for (const QWidget* up = control->parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr ||
            qobject_cast<const QLineEdit*>(up) != nullptr ||
            qobject_cast<const QMenuBar*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// The style works out a button's inner rectangles from an option, so this one carries the button's
// state, text and icon as they are now.
QStyleOptionButton buttonOption(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    return option;
}

// The room a control gives its caption and the room the caption needs, in pixels; both 0 for
// controls without a caption.
struct CaptionRoom {
    // The text as set, shortcut marks included; it only names the control in a fault message.
    QString caption;
    int needed = 0;
    int given = 0;
};

// The project's own controls are asked first and state the width they need themselves; other
// buttons and labels are measured here. A control with nothing to measure returns zeros, which
// cannot count as a fault because 0 is not greater than 0.
CaptionRoom roomOf(const QWidget& control) {
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* hover = qobject_cast<const controls::HoverButton*>(&control)) {
        return {hover->text(), hover->fittingWidth(), hover->width()};
    }
    if (const auto* group = qobject_cast<const controls::RoundedGroupBox*>(&control)) {
        return {group->title(), group->fittingWidth(), group->width()};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (button->text().isEmpty()) {
            return {};
        }
        // A radio button or check box loses part of its width to the indicator, so the room for
        // the text is the contents rectangle of its own kind, not the whole width.
        const QStyle::SubElement contents =
            qobject_cast<const QRadioButton*>(button) != nullptr ? QStyle::SE_RadioButtonContents
            : qobject_cast<const QCheckBox*>(button) != nullptr  ? QStyle::SE_CheckBoxContents
                                                                 : QStyle::SE_PushButtonContents;
        const QStyleOptionButton option = buttonOption(*button);
        // In a push button the icon shares the contents rectangle with the text: a 40-pixel text
        // with a 16-pixel icon needs 56.
        const int iconWidth = contents == QStyle::SE_PushButtonContents && !button->icon().isNull()
                                  ? button->iconSize().width()
                                  : 0;
        // A caption of two lines needs the room of its wider line.
        return {button->text(), widestLine(metrics, shown(button->text())) + iconWidth,
                button->style()->subElementRect(contents, &option, button).width()};
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // Framed labels are fields that show a path; wrapped ones wrap.
        if (label->text().isEmpty() || label->wordWrap() ||
            label->frameShape() != QFrame::NoFrame) {
            return {};
        }
        // A label treats an ampersand as a shortcut mark only when it has a buddy; without one it
        // draws the character, which then has to be measured.
        const QString text = label->buddy() != nullptr ? shown(label->text()) : label->text();
        // The margin lies inside the contents rectangle on both sides, so it is added twice to the
        // need.
        return {label->text(), widestLine(metrics, text) + 2 * label->margin(),
                label->contentsRect().width()};
    }
    return {};
}

QString describe(const QWidget& control) {
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(control.metaObject()->className()),
                                       control.objectName());
}

// Every caption that does not fit, and every control that reaches out of its parent.
QStringList captionFaults(const QWidget& window) {
    QStringList faults;
    // The search goes through all levels of children, hidden ones included, so a caption that is
    // shown only later is checked too.
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (isPartOfAnotherControl(control, &window)) {
            continue;
        }
        const CaptionRoom room = roomOf(*control);
        if (room.needed > room.given) {
            faults << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                          .arg(describe(*control), room.caption)
                          .arg(room.needed)
                          .arg(room.given);
        }
        // A layout places its children itself, so only those placed by hand are checked. Geometry
        // and rect() are both in the parent's coordinates and can be compared directly.
        const QWidget* parent = control->parentWidget();
        if (parent != nullptr && parent->layout() == nullptr &&
            !parent->rect().contains(control->geometry())) {
            faults << QStringLiteral("%1 \"%2\" reaches out of its parent")
                          .arg(describe(*control), room.caption);
        }
    }
    // Column headers: the padded header of the properties lists and the result columns.
    for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
        // isHidden() is true for a header that was hidden itself, but not for one whose window has
        // merely not been shown; isVisible() could not tell the two apart.
        if (header->orientation() != Qt::Horizontal || header->isHidden()) {
            continue;
        }
        // The style keeps this margin on each side of a header's text. Blanks that pad the text
        // count towards the need as well and are trimmed only in the message.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) {
                continue;
            }
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
            if (needed > header->sectionSize(section)) {
                faults << QStringLiteral("column header \"%1\" needs %2 px, has %3")
                              .arg(text.trimmed())
                              .arg(needed)
                              .arg(header->sectionSize(section));
            }
        }
    }
    return faults;
}

// Builds every step and dialog of the wizard in turn and hands each to `check`.
void forEveryDialog(test::WizardFixture& wizard,
                    const std::function<void(const QString&, QWidget&)>& check) {
    // The steps share the wizard's job and state, so disks, report and install folder are set
    // before the first one is built, and later changes come before the step they are meant for.
    // Each block destroys its step before the next is made.
    wizard.addStandardDisks();
    wizard.writeReport("report");
    wizard.job.installFolder = wizard.installFolder.path().string();
    {
        FirstStep step(wizard.context);
        check(QStringLiteral("first step"), step);
    }
    wizard.state.wizardDepth = 1;
    wizard.job.diskNumber = 0;
    {
        PartitionStep step(wizard.context);
        check(QStringLiteral("partition step"), step);
    }
    // The first pass covers the mail modes, the second the address book ones. Within a pass the
    // mode changes from recovering to repairing before the repair paths step is built.
    for (const bool contacts : {false, true}) {
        chooseMode(wizard.job,
                   contacts ? RecoveryMode::RecoverAddressBook : RecoveryMode::RecoverAndRepair);
        {
            SavingPathStep step(wizard.context);
            check(QStringLiteral("saving path step, contacts %1").arg(contacts), step);
        }
        {
            wizard.job.partitionLabel = "Partition - 1 ( FAT32 )";
            SearchStep step(wizard.context);
            check(QStringLiteral("search step, contacts %1").arg(contacts), step);
        }
        chooseMode(wizard.job, contacts ? RecoveryMode::RepairAddressBook
                                        : RecoveryMode::RepairIncredimailFile);
        {
            RepairPathsStep step(wizard.context);
            check(QStringLiteral("repair paths step, contacts %1").arg(contacts), step);
        }
        // Set before the results dialog is built, so that each pass opens it for its own kind of
        // repair.
        wizard.job.repairKind = contacts ? "ADDRESS_EXTRACT" : "REPAIR";
        {
            ResultsDialog dialog(wizard.context);
            check(QStringLiteral("results dialog, contacts %1").arg(contacts), dialog);
        }
    }
    AboutBox about(QStringLiteral("Ada Owner\r\nKelvane Testing Limited"), nullptr);
    check(QStringLiteral("about box"), about);
    TelephonicBox telephonic(nullptr);
    check(QStringLiteral("telephonic box"), telephonic);
}

// Sets the application font for as long as it lives.
class ApplicationFont {
public:
    // The old font is saved in the initialiser, before the body replaces it.
    explicit ApplicationFont(const QFont& font) : before(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(before); }

private:
    QFont before;
};

// Starts from the application font in force at the call and changes only its size; 0 leaves it as
// it is.
QFont atPointSize(int pointSize) {
    QFont font = QApplication::font();
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    return font;
}

// The average advance over the 52 upper and lower case letters, kept as a fraction because a
// rounded value would be multiplied into a visible error in a step's width.
double letterWidth(const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(
               QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
           52.0;
}

} // namespace

// Checks the wizard's windows by measuring fonts and geometry instead of comparing pictures, so
// the expected sizes follow whatever font the machine has.
class CaptionFitTest : public QObject {
    Q_OBJECT
private slots:
    // Gives two rows for each language, one per font size, with the language and size in the row's
    // name.
    void everyCaptionFits_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("pointSize"); // 0: the default font
        for (std::string_view language : languageFileNames) {
            for (const int pointSize : {0, largePointSize}) {
                const std::string row =
                    std::string(language) + (pointSize == 0 ? " default font" : " large font");
                QTest::newRow(row.c_str()) << QString::fromUtf8(language) << pointSize;
            }
        }
    }
    void everyCaptionFits() {
        QFETCH(QString, language);
        QFETCH(int, pointSize);
        // Declared before the wizard, so the widgets are created with this font and it is restored
        // only after the wizard is gone.
        const ApplicationFont font(atPointSize(pointSize));
        test::WizardFixture wizard;
        wizard.setLanguage(language.toStdString());
        QStringList faults;
        int dialogs = 0;
        // Faults are gathered over all dialogs, so one run lists every caption to mend and not
        // just the first.
        forEveryDialog(wizard, [&](const QString& name, QWidget& dialog) {
            ++dialogs;
            for (const QString& fault : captionFaults(dialog)) {
                faults << name + QStringLiteral(": ") + fault;
            }
        });
        // Two steps before the loop, four windows in each of its two passes and two boxes after
        // it: 2 + 8 + 2. A window added to forEveryDialog changes this number.
        QCOMPARE(dialogs, 12);
        for (const QString& fault : faults) {
            qWarning("%s", qPrintable(fault));
        }
        QVERIFY2(faults.isEmpty(), "captions do not fit (listed above)");
    }

    // A dialog unit is a quarter of the font's average letter width across and an eighth of
    // its height down: a step at a larger font is larger in the same proportion.
    void stepsGrowWithTheirFont() {
        QSize sizes[2];
        // Both fonts are made before the loop, while the default one is still in force.
        QFont fonts[2] = {atPointSize(0), atPointSize(largePointSize)};
        for (int i = 0; i < 2; ++i) {
            const ApplicationFont font(fonts[i]);
            test::WizardFixture wizard;
            FirstStep step(wizard.context);
            sizes[i] = step.frame().body()->size();
            // The body is 475 units wide and 300 high. With letters 8 pixels wide on average and a
            // font 16 high that is 475 * 8 / 4 = 950 by 300 * 16 / 8 = 600; one pixel is allowed
            // for rounding.
            QVERIFY(std::abs(sizes[i].width() - 475 * letterWidth(fonts[i]) / 4) <= 1);
            QVERIFY(std::abs(sizes[i].height() - 300 * QFontMetricsF(fonts[i]).height() / 8) <= 1);
        }
        QVERIFY(sizes[1].width() > sizes[0].width() && sizes[1].height() > sizes[0].height());
    }

    // Qt wraps a box's text at 400 pixels on this 800-pixel screen whatever the font; a line
    // wider than that but within three fifths of the screen stays whole.
    void messageBoxLinesStayWhole() {
        const ApplicationFont font(atPointSize(largePointSize));
        const QFontMetrics metrics(QApplication::font());
        QString line;
        // Words are added until the line reaches 420 pixels, past Qt's limit of 400. The check
        // below makes sure the last word did not carry it to 480, three fifths of 800, where it
        // would no longer have to stay whole.
        while (metrics.horizontalAdvance(line) < 420) {
            line += QStringLiteral("disk ");
        }
        QVERIFY(metrics.horizontalAdvance(line) < 480);
        const QString text = QStringLiteral("These disks cannot be read:\n") + line.trimmed();
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kelvane"), text, QMessageBox::Ok);
        // Called once the text is set and before the box is shown, so the first layout already has
        // the wider text.
        keepLinesWhole(box);
        box.show();
        // The name Qt itself gives to the label that holds a message box's text.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label != nullptr);
        QLabel unwrapped(text);
        unwrapped.setFont(label->font());
        // A wrapped line would make the label taller at its real width than the same text in a
        // label that does not wrap, so equal heights mean both lines stayed whole.
        QCOMPARE(label->heightForWidth(label->contentsRect().width()),
                 unwrapped.sizeHint().height());
    }
};

QTEST_MAIN(CaptionFitTest)
#include "CaptionFitTest.moc"
