// The partition step driven as a user would: the tree rebuilt from the chosen disk, the rows
// and fields of a partition or of the complete disk, the checks on every edit and on Next,
// Back, and the exit questions.
#include "ui/PartitionStep.h"

#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "support/RangeRuleCases.h"
#include "ui/PropertyList.h"
#include "ui/SavingPathStep.h"
#include "ui/SectorField.h"
#include "ui/Shortcuts.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Opens the step on a prepared wizard and keeps it for the length of a test. The wizard is passed
// by reference and must outlive this object, which is why the tests declare it first.
struct OpenPartitionStep {
    explicit OpenPartitionStep(test::WizardFixture& wizard, int diskNumber = 0)
        : step((prepare(wizard, diskNumber), wizard.context)) {
        step.show();
        // Key presses and focus changes need an active window. On failure QVERIFY returns from
        // this constructor only: the failure is recorded, but the calling test goes on.
        QVERIFY(QTest::qWaitForWindowActive(&step));
    }
    static void prepare(test::WizardFixture& wizard, int diskNumber) {
        wizard.addStandardDisks();
        wizard.job.diskNumber = diskNumber;
        // This mode switches contactsMode on in the job, which backResetsContactsModeAndDepth
        // relies on.
        chooseMode(wizard.job, RecoveryMode::RecoverAddressBook);
        wizard.state.wizardDepth = 1;
    }
    PartitionStep step;
};

QString padded(const char* text, int blanks) {
    // The messages carry blanks at their end, and the tests compare them exactly. "Invalid start
    // sector" with 41 blanks is 20 + 41 = 61 characters long.
    return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' '));
}

} // namespace

// Most tests open the step through OpenPartitionStep, act on it with clicks, keys or text set from
// code, and then read three places: the widgets, the job with its range and label, and the state
// with its depth and focus position. Message boxes do not wait for a user; the fixture records
// them in prompts.shown, and prompts.whileOpen lets a test look at the step while one is open.
class PartitionStepTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheCompleteDisk() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        QTreeWidgetItem* disk = step.diskTree()->root()->child(0);
        QCOMPARE(disk->text(0), QStringLiteral("Disk0"));
        QCOMPARE(disk->childCount(), 2);
        QCOMPARE(disk->child(0)->text(0), QStringLiteral("Partition - 1 ( FAT32 )"));
        QCOMPARE(step.startField()->text(), QStringLiteral("0"));
        QCOMPARE(step.endField()->text(), QStringLiteral("16434495"));
        // The range is stored in the job on opening, before anything is selected, and holds the
        // same two numbers as the fields.
        QCOMPARE(wizard.job.range, (SectorRange{0, 16434495}));
        QCOMPARE(wizard.job.partitionLabel, std::string("Complete Disk"));
        QCOMPARE(step.propertyList()->rows().first(),
                 QStringLiteral("Mode : Recover and Repair Address Book"));
        QCOMPARE(step.frame().sidePictureName(), QStringLiteral("Step4.bmp"));
        QVERIFY(!step.frame().menu->modeCommandsEnabled());
        // The step fills its own fields while opening. That must not set off the checks that apply
        // to edits.
        QVERIFY(wizard.prompts.shown.empty());
    }

    void treeIsRebuiltOnEachOpening() {
        test::WizardFixture wizard;
        { OpenPartitionStep first(wizard); }
        OpenPartitionStep second(wizard, 1);
        // One read for each opening: the second step asks the disk again and does not reuse the
        // first result.
        QCOMPARE(wizard.disks.readPartitionsCount, 2);
        // The tree holds the chosen disk alone, not the whole list of disks. Disk 1 has no
        // partitions, so it has no children, and its end field shows the size of the complete
        // disk.
        QCOMPARE(second.step.diskTree()->root()->childCount(), 1);
        QCOMPARE(second.step.diskTree()->root()->child(0)->text(0), QStringLiteral("Disk1"));
        QCOMPARE(second.step.diskTree()->root()->child(0)->childCount(), 0);
        QCOMPARE(second.step.endField()->text(), QStringLiteral("204800"));
    }

    void selectingFillsRowsAndFields() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        test::clickItem(step.diskTree(), QStringLiteral("Partition - 1 ( FAT32 )"));
        QCOMPARE(wizard.job.partitionLabel, std::string("Partition - 1 ( FAT32 )"));
        QCOMPARE(step.startField()->text(), QStringLiteral("63"));
        // The end field shows the limit, the first sector after the partition. Partition 1 runs
        // from 63 to 1048575, which is 1048576 - 63 = 1048513 sectors, and partition 2 starts at
        // the very number shown here.
        QCOMPARE(step.endField()->text(), QStringLiteral("1048576"));
        QVERIFY(step.propertyList()->rows().contains(QStringLiteral("Partition Type : FAT32")));
        QCOMPARE(wizard.state.focusPosition, int(PartitionStep::TreePosition));
        // Down to the next partition selects it as a click would.
        test::pressKey(&step, Qt::Key_Down);
        QCOMPARE(wizard.job.partitionLabel, std::string("Partition - 2 ( NTFS )"));
        QCOMPARE(step.startField()->text(), QStringLiteral("1048576"));
        // Going back to the disk must restore its full range; nothing of the partition's numbers
        // may remain.
        test::clickItem(step.diskTree(), QStringLiteral("Disk0"));
        QCOMPARE(wizard.job.partitionLabel, std::string("Complete Disk"));
        QCOMPARE(step.startField()->text(), QStringLiteral("0"));
        QCOMPARE(step.endField()->text(), QStringLiteral("16434495"));
        // Both fields change with each selection, one after the other, and no message may come
        // from the moment in between.
        QVERIFY(wizard.prompts.shown.empty());
    }

    // An empty "before" stands for an empty field. Keys that start with "^" are typed at the
    // beginning of the field, those with "<" clear it, and others go to the end.
    void everyEditIsCheckedAtOnce_data() {
        QTest::addColumn<bool>("startField");
        QTest::addColumn<QString>("before");  // field text before the keys
        QTest::addColumn<QString>("keys");    // typed at the end ("<" clears first)
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("after");
        QTest::newRow("start cleared") << true << "0"
                                       << "<" << padded("Invalid start sector", 41) << "0";
        // A minus alone is not a number yet, so the message is the one for invalid text and not
        // the one for negative numbers.
        QTest::newRow("minus into empty start") << true << ""
                                                << "-" << padded("Invalid start sector", 41) << "0";
        // The minus in front makes "-5", which is negative. The field goes back to 0, the value
        // from the opening, and not to the 5 that stood there: an edit that passes the check is
        // not yet the value to return to.
        QTest::newRow("minus before a 5")
            << true << "5"
            << "^-" << padded("Start sector should be greater than zero", 20) << "0";
        QTest::newRow("letter in end") << false << "16434495"
                                       << "x" << padded("Invalid end sector", 55) << "16434495";
        QTest::newRow("minus into empty end")
            << false << ""
            << "-" << padded("Invalid end sector", 55) << "16434495";
        QTest::newRow("negative end")
            << false << "7"
            << "^-" << padded("End sector should be greater than zero", 34) << "16434495";
        QTest::newRow("valid digits") << true << ""
                                      << "100"
                                      << ""
                                      << "100";
        // The digits pass one by one as 1, 10 and 100. The 'x' is refused, and the field returns
        // to 0 instead of 100, because only Next or a selection in the tree sets the value that is
        // put back.
        QTest::newRow("valid edit not stored")
            << true << ""
            << "100x" << padded("Invalid start sector", 41) << "0";
    }
    void everyEditIsCheckedAtOnce() {
        QFETCH(bool, startField);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, message);
        QFETCH(QString, after);
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        QLineEdit* field = startField ? step.startField() : step.endField();
        QLineEdit* other = startField ? step.endField() : step.startField();
        const QString otherText = other->text();
        if (!before.isEmpty()) {
            // This is an edit as well and is checked at once. The numbers in the table are valid,
            // so it adds no message to the count below.
            field->setText(before);
        }
        field->setFocus();
        if (before.isEmpty()) {
            // Clearing the field from code would itself bring up the message for an empty field
            // and spoil the count of one.
            field->selectAll(); // typing replaces the whole text, as into an empty field
        } else {
            field->end(false);
        }
        bool buttonsDisabledWhileOpen = false;
        // The buttons can only be seen disabled while the message is open, so their state is noted
        // from inside it and checked afterwards.
        wizard.prompts.whileOpen = [&] {
            buttonsDisabledWhileOpen =
                !step.frame().nextButton->isEnabled() && !step.frame().backButton->isEnabled();
        };
        if (keys.startsWith('<')) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (keys.startsWith('^')) {
            field->home(false);
            QTest::keyClicks(field, keys.mid(1));
        } else {
            QTest::keyClicks(field, keys);
        }
        if (message.isEmpty()) {
            QVERIFY(wizard.prompts.shown.empty());
        } else {
            // Putting the old text back changes the field again. The count of one shows that this
            // does not raise a second message.
            QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
            QCOMPARE(wizard.prompts.shown[0].kind, test::ShownPrompt::Kind::Information);
            QCOMPARE(wizard.prompts.shown[0].caption, QStringLiteral("Kelvane for Incredimail"));
            QCOMPARE(wizard.prompts.shown[0].text, message);
            QVERIFY(buttonsDisabledWhileOpen);
        }
        QCOMPARE(field->text(), after);
        // A bad entry in one field must leave the other alone.
        QCOMPARE(other->text(), otherText);
        QVERIFY(step.frame().nextButton->isEnabled());
        QVERIFY(step.frame().backButton->isEnabled());
    }

    void sectorFieldsReadOnlyPlainSignedNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qlonglong>("number");
        // The kinds go through the table as plain integers, since a column type of its own would
        // have to be known to Qt's type system.
        const int number = int(SectorFieldValue::Kind::Number);
        const int negative = int(SectorFieldValue::Kind::Negative);
        const int none = int(SectorFieldValue::Kind::NotANumber);
        QTest::newRow("zero") << "0" << number << 0LL;
        QTest::newRow("leading zeros") << "00012" << number << 12LL;
        // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit number. The next row is one
        // higher and must be refused, not wrapped round to a negative value.
        QTest::newRow("largest") << "9223372036854775807" << number << 9223372036854775807LL;
        QTest::newRow("past 64 bits") << "9223372036854775808" << none << 0LL;
        QTest::newRow("negative") << "-5" << negative << 0LL;
        QTest::newRow("minus alone") << "-" << none << 0LL;
        QTest::newRow("empty") << "" << none << 0LL;
        // Common number readers such as strtoll accept a plus sign, blanks in front and trailing
        // letters. The field must refuse all three.
        QTest::newRow("plus sign") << "+5" << none << 0LL;
        QTest::newRow("blank before") << " 5" << none << 0LL;
        QTest::newRow("letter after") << "5x" << none << 0LL;
    }
    void sectorFieldsReadOnlyPlainSignedNumbers() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(qlonglong, number);
        const SectorFieldValue value = readSectorField(text.toStdString());
        QCOMPARE(int(value.kind), kind);
        // For the other kinds the number has no meaning, so the zeros in the table are only
        // placeholders.
        if (value.kind == SectorFieldValue::Kind::Number) {
            QCOMPARE(qlonglong(value.number), number);
        }
    }

    void nextChecksTheRange_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<qulonglong>("firstSector");
        QTest::addColumn<qulonglong>("limitSector");
        // The rows the command line is held to as well, then the step's own.
        for (const test::RangeRuleCase& row : test::rangeRuleCases) {
            // The reason doubles as the expected message, and an empty one marks a range that is
            // accepted. Field texts and expected range come from the same two numbers.
            QTest::newRow(row.name)
                << QString::number(row.firstSector) << QString::number(row.limitSector)
                << QString::fromUtf8(row.reason.data(), qsizetype(row.reason.size()))
                << qulonglong(row.firstSector) << qulonglong(row.limitSector);
        }
        QTest::newRow("partition at 63") << "63"
                                         << "1048576"
                                         << "" << 63ULL << 1048576ULL;
    }
    void nextChecksTheRange() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, error);
        QFETCH(qulonglong, firstSector);
        QFETCH(qulonglong, limitSector);
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        step.startField()->setText(start);
        step.endField()->setText(end);
        // No depth is -1, so the comparison below also fails if the saving path step never opened.
        int depthWhileSavingPathOpen = -1;
        if (error.isEmpty()) {
            // Registered before the click, because the next step opens during it. The callback
            // goes straight back, or the click would not return.
            test::whenShown<SavingPathStep>([&](SavingPathStep* next) {
                depthWhileSavingPathOpen = wizard.state.wizardDepth;
                next->runBack();
            });
        }
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        if (error.isEmpty()) {
            // The saving path step opens with the range kept; its Back returns here.
            QVERIFY(wizard.prompts.shown.empty());
            QCOMPARE(depthWhileSavingPathOpen, 2);
            // After coming back the position is still on Next, so Enter would open the following
            // step again.
            QCOMPARE(wizard.state.focusPosition, int(PartitionStep::NextPosition));
        } else {
            QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
            const test::ShownPrompt& shown = wizard.prompts.shown[0];
            QCOMPARE(shown.kind, test::ShownPrompt::Kind::Error);
            QCOMPARE(shown.caption, QStringLiteral("KV for Inredimail"));
            QVERIFY(shown.hasOwner);
            QCOMPARE(shown.text, error);
        }
        // The range is compared in both cases: after an error too, the job holds the numbers that
        // were typed. The depth is 1 again either way, as the next step has been left or was never
        // opened.
        QCOMPARE(wizard.job.range, (SectorRange{firstSector, limitSector}));
        QCOMPARE(wizard.state.wizardDepth, 1);
        QVERIFY(step.isVisible());
    }

    // A bad entry puts back the end the step last accepted, as the limit it was typed as:
    // accepting and correcting any number of times never shrinks the range.
    void endFieldKeepsTheLimitAcrossAcceptedNextAndBadEntries() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        step.startField()->setText(QStringLiteral("63"));
        step.endField()->setText(QStringLiteral("1048576"));
        // Three rounds make a drift visible. If the limit were put back as the last sector, the
        // field would read 1048575 after the first round and lose one more in each that follows.
        for (int round = 0; round < 3; ++round) {
            test::whenShown<SavingPathStep>([](SavingPathStep* next) { next->runBack(); });
            QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
            QCOMPARE(wizard.job.range, (SectorRange{63, 1048576}));
            // The entry is refused, and the field returns to the limit that Next accepted a moment
            // ago, not to the 16434495 from the opening.
            step.endField()->setText(QStringLiteral("x"));
            QCOMPARE(step.endField()->text(), QStringLiteral("1048576"));
        }
    }

    // Two Enter presses on Next open one saving path step; while it is open this step's Back
    // and Exit do nothing.
    void enterTwiceOnNextOpensOneSavingPathStep() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        step.frame().nextButton->setFocus();
        // The step keeps its focus position apart from Qt's focus, so the test sets both to the
        // same button.
        wizard.state.focusPosition = PartitionStep::NextPosition;
        // The first callback tries Back and Exit while the new step is open; the second closes
        // that step so the call can finish.
        const int opened = test::windowsOpenedByTwoEnters<SavingPathStep>(
            &step,
            [&] {
                step.runBack();
                step.frame().exitButton->click();
            },
            [](SavingPathStep* next) { next->runBack(); });
        QCOMPARE(opened, 1);
        // Exit would have asked its question, so an empty list shows that the click on it had no
        // effect.
        QVERIFY(wizard.prompts.shown.empty());
        QCOMPARE(wizard.state.wizardDepth, 1); // Back did not run
        QVERIFY(step.isVisible());
    }

    // The tree leaving the focus makes the start field the position; the list left by Tab
    // hands the focus to the start field.
    void leavingTheTreeAndTheListLeadToTheStartField() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        test::clickItem(step.diskTree(), QStringLiteral("Partition - 1 ( FAT32 )"));
        QCOMPARE(wizard.state.focusPosition, int(PartitionStep::TreePosition));
        // A list receives mouse events on its viewport, not on the widget itself, so the click is
        // sent there.
        QTest::mouseClick(step.propertyList()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(step.focusWidget(), step.propertyList());
        // The two differ here on purpose: Qt's focus is on the list, while the step's position
        // already names the start field.
        QCOMPARE(wizard.state.focusPosition, int(PartitionStep::StartPosition));
        // Tab continues from the position and lands on the start field itself, not on the one
        // after it, so the position stays the same.
        test::pressKey(&step, Qt::Key_Tab);
        QTRY_COMPARE(step.focusWidget(), step.startField());
        QCOMPARE(wizard.state.focusPosition, int(PartitionStep::StartPosition));
    }

    // The sector labels lead to their fields by a letter of their own in every language, and
    // the tree, the list and the fields carry names for assistive tools.
    void sectorLabelsLeadToTheirFields_data() {
        QTest::addColumn<QString>("language");
        for (std::string_view name : languageFileNames) {
            QTest::newRow(std::string(name).c_str()) << QString::fromUtf8(name);
        }
    }
    void sectorLabelsLeadToTheirFields() {
        QFETCH(QString, language);
        test::WizardFixture wizard;
        wizard.setLanguage(language.toStdString());
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        const std::string folder = wizard.installFolder.path().string();
        // The end field comes first, so the focus is elsewhere when the start field has its turn
        // and the shortcut really has to move it.
        for (QLineEdit* field : {step.endField(), step.startField()}) {
            QLabel* label = nullptr;
            for (QLabel* candidate : step.findChildren<QLabel*>()) {
                // The label is found by the field it leads to and not by its words, which differ
                // in each language.
                if (candidate->buddy() == field) {
                    label = candidate;
                }
            }
            QVERIFY(label != nullptr);
            const std::optional<QChar> letter = shortcutLetter(label->text());
            QVERIFY2(letter.has_value(), qPrintable(label->text()));
            // Qt's key codes for letters equal the code of the upper-case character, which is the
            // form shortcutLetter returns, so the cast needs no table.
            QTest::keyClick(&step, Qt::Key(letter->unicode()), Qt::AltModifier);
            QTRY_COMPARE(step.focusWidget(), field);
            const QString caption = wizard.texts.text(
                field == step.startField() ? Text::startSector : Text::endSector, folder);
            QCOMPARE(field->accessibleName(), caption);
        }
        QCOMPARE(step.diskTree()->accessibleName(),
                 wizard.texts.text(Text::selectPartition, folder));
        QCOMPARE(step.propertyList()->accessibleName(),
                 wizard.texts.text(Text::partitionDetails, folder));
    }

    void backResetsContactsModeAndDepth() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        // Checked first so that the reset below is a real change and not a value that was off all
        // along.
        QCOMPARE(wizard.job.contactsMode, true);
        QTest::mouseClick(open.step.frame().backButton, Qt::LeftButton);
        QCOMPARE(wizard.job.contactsMode, false);
        QCOMPARE(wizard.state.wizardDepth, 0);
        QVERIFY(!open.step.isVisible());
        // Back ends the dialog with Accepted, unlike Esc in a plain QDialog, which ends it with
        // Rejected.
        QCOMPARE(open.step.result(), int(QDialog::Accepted));
    }

    void escNeverClosesTheStep() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        open.step.startField()->setFocus();
        // A QDialog closes on Esc by default, so the step has to stop that itself. The left arrow
        // must not act as Back or move the focus either.
        test::pressKey(&open.step, Qt::Key_Escape);
        test::pressKey(&open.step, Qt::Key_Left);
        QVERIFY(open.step.isVisible());
        QVERIFY(wizard.prompts.shown.empty());
        QCOMPARE(open.step.focusWidget(), open.step.startField());
    }

    void tabCyclesFromTheTreeToExit() {
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        // The first Tab leads from the tree, position 0, to the start field at 1. Position 5 is
        // not a stop here, and after 7 the cycle returns to 0.
        const QList<int> expected{1, 2, 3, 4, 6, 7, 0, 1};
        for (int position : expected) {
            test::pressKey(&step, Qt::Key_Tab);
            QCOMPARE(wizard.state.focusPosition, position);
        }
        // The loop compares the stored position only. This line shows that Qt's focus has followed
        // it round the whole cycle.
        QCOMPARE(step.focusWidget(), step.startField());
    }

    void exitButtonAndCloseBoxAnsweredNo_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<int>("blanks");
        // The question has the same words in both cases but a different number of blanks after its
        // 21 characters, 63 in total against 68. That shows which of the two ways led to it.
        QTest::newRow("Exit button") << false << 42;
        QTest::newRow("close box") << true << 47;
    }
    void exitButtonAndCloseBoxAnsweredNo() {
        QFETCH(bool, closeBox);
        QFETCH(int, blanks);
        test::WizardFixture wizard;
        OpenPartitionStep open(wizard);
        PartitionStep& step = open.step;
        bool disabledWhileOpen = false;
        wizard.prompts.whileOpen = [&] {
            disabledWhileOpen = !step.frame().nextButton->isEnabled() &&
                                !step.frame().backButton->isEnabled() &&
                                !step.frame().exitButton->isEnabled();
            // If this were not ignored, another question would open and run this callback again,
            // and the count below would be more than one.
            step.close(); // a second request while the question is open is ignored
        };
        if (closeBox) {
            step.close();
        } else {
            QTest::mouseClick(step.frame().exitButton, Qt::LeftButton);
        }
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        QCOMPARE(wizard.prompts.shown[0].text,
                 QStringLiteral("Do you want to exit ?") + QString(blanks, ' '));
        QVERIFY(disabledWhileOpen);
        // The list type is written out so that buttons of different classes can stand in one loop
        // as plain widgets.
        for (QWidget* button :
             std::initializer_list<QWidget*>{step.frame().nextButton, step.frame().backButton,
                                             step.frame().exitButton, step.frame().helpButton}) {
            QVERIFY(button->isEnabled());
        }
        QVERIFY(step.isVisible());
        // The count of open prompts must be back at 0 after the answer, or the job would still
        // look as if a question were open.
        QCOMPARE(wizard.job.promptOpen.load(), 0);
    }
};

QTEST_MAIN(PartitionStepTest)
#include "PartitionStepTest.moc"
