// The first step driven as a user would: the disks and their properties, the four modes kept
// in step with the menu, the no-mode prompt, the keyboard model, the exit questions, and the
// return from the partition step.
#include "ui/FirstStep.h"

#include "StepDriver.h"
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/RoundedGroupBox.h"
#include "ui/MenuCommands.h"
#include "ui/PartitionStep.h"
#include "ui/PropertyList.h"
#include "ui/RepairPathsStep.h"

#include <QLabel>
#include <QRadioButton>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// Shows the step and waits until its window is active, since key presses and focus checks depend
// on that. Tests set disks, report and language on the fixture first, and the fixture has to
// outlive this object because the step works on its context.
struct OpenFirstStep {
    explicit OpenFirstStep(test::WizardFixture& wizard) : step(wizard.context) {
        step.show();
        QVERIFY(QTest::qWaitForWindowActive(&step));
    }
    FirstStep step;
};

// The titles come in the order findChildren meets the boxes, which follows the order in which they
// were added to their parents. A new order of creation in the step would change the lists expected
// below.
QStringList groupTitles(const FirstStep& step) {
    QStringList titles;
    for (auto* box : step.findChildren<controls::RoundedGroupBox*>()) {
        titles << box->title();
    }
    return titles;
}

} // namespace

class FirstStepTest : public QObject {
    Q_OBJECT
private slots:
    // Pins the state before any input: disk 0 shown without a click, and the mode agreeing in
    // three places, the button, the job and the menu.
    void opensWithDisksAndDefaultMode() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QTreeWidgetItem* root = step.diskTree()->root();
        QCOMPARE(root->text(0), QStringLiteral("My Computer"));
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Disk1"));
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 0"));
        QVERIFY(step.modeButton(FirstStep::FindEverything)->isChecked());
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);
        QCOMPARE(wizard.job.diskNumber, 0);
        QCOMPARE(step.frame().menu->checkedMode(), MenuCommand::findEverything);
        QVERIFY(step.frame().menu->modeCommandsEnabled());
        QCOMPARE(step.frame().sidePictureName(), QStringLiteral("Step1.bmp"));
        QVERIFY(!step.frame().sidePicture->pixmap().isNull());
        QVERIFY(!step.frame().reportButton->isEnabled()); // no report yet
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::TreePosition));
        QCOMPARE(step.windowTitle(), QStringLiteral("Kelvane for Incredimail"));
        // Opening the step looks for disks once; showing and activating the window must not start
        // a second search.
        QCOMPARE(wizard.disks.discoverCount, 1);
    }

    // Qt Test calls the function with the _data suffix first, then runs the test of the same name
    // once for each row. An empty language file has to give the built-in captions.
    void captionsComeFromTheLanguageFile_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("emptyFile");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("firstMode");
        QTest::addColumn<QString>("findEverything");
        QTest::newRow("empty file: defaults")
            << "EnglishA.dat" << true
            << QStringList{"Select Disk", "Disk Properties", "Recovery Modes"}
            << "Search and Repair"
            << "Find everything\n(file systems and disk sectors)";
        QTest::newRow("french") << "frencha.DAT" << false
                                << QStringList{"Choisir le disque", "Propriétés du disque",
                                               "Modes de récupération"}
                                << "Rechercher et réparer"
                                << "Tout retrouver\n(systèmes de fichiers et secteurs)";
    }
    // Shows that translation touches the captions only. Even in English the two differ: the first
    // button reads "Search and Repair", while its mode is named "Recover and Repair".
    void captionsComeFromTheLanguageFile() {
        QFETCH(QString, language);
        QFETCH(bool, emptyFile);
        QFETCH(QStringList, titles);
        QFETCH(QString, firstMode);
        QFETCH(QString, findEverything);
        test::WizardFixture wizard;
        // The empty file has to be in the install folder before the language is chosen and the
        // step is built; the French row leaves the folder as the fixture made it.
        if (emptyFile) {
            test::writeWholeFile(wizard.installFolder / language.toStdString(), "");
        }
        wizard.setLanguage(language.toStdString());
        OpenFirstStep open(wizard);
        QCOMPARE(groupTitles(open.step), titles);
        QCOMPARE(open.step.modeButton(FirstStep::RecoverAndRepair)->text(), firstMode);
        QCOMPARE(open.step.modeButton(FirstStep::FindEverything)->text(), findEverything);
        // The caption is a caption: the mode keeps its name.
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);
    }

    // The contacts flag is true for the two address book modes only. The mode name of the first
    // row has a space where the button's caption has a line break.
    void menuAndButtonsAgree_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("modeName");
        QTest::addColumn<bool>("contactsMode");
        QTest::newRow("find everything")
            << int(FirstStep::FindEverything) << MenuCommand::findEverything
            << "Find everything (file systems and disk sectors)" << false;
        QTest::newRow("recover") << int(FirstStep::RecoverAndRepair)
                                 << MenuCommand::recoverAndRepair << "Recover and Repair" << false;
        QTest::newRow("recover book")
            << int(FirstStep::RecoverAddressBook) << MenuCommand::recoverAddressBook
            << "Recover and Repair Address Book" << true;
        QTest::newRow("repair file")
            << int(FirstStep::RepairIncredimailFile) << MenuCommand::repairIncredimailFile
            << "Repair Incredimail File" << false;
        QTest::newRow("repair book")
            << int(FirstStep::RepairAddressBook) << MenuCommand::repairAddressBook
            << "Repair Address Book" << true;
    }
    // Chooses each mode once through the menu and once through its button. The menu part first
    // moves to an address book mode other than the one under test, so a command that did nothing
    // would leave the wrong mode and fail.
    void menuAndButtonsAgree() {
        QFETCH(int, mode);
        QFETCH(int, command);
        QFETCH(QString, modeName);
        QFETCH(bool, contactsMode);
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        // Used after both ways of choosing. It looks at each button in the range, so a second
        // button left checked fails as surely as the right one left unchecked.
        const auto checkAgreement = [&] {
            for (int other = 0; other <= int(FirstStep::RepairAddressBook); ++other) {
                QCOMPARE(step.modeButton(FirstStep::ModeButton(other))->isChecked(), other == mode);
            }
            QCOMPARE(QString::fromUtf8(kelvane::modeName(wizard.job.mode)), modeName);
            QCOMPARE(wizard.job.contactsMode, contactsMode);
            QCOMPARE(step.frame().menu->checkedMode(), command);
        };
        // From the menu, starting from another mode.
        step.frame()
            .menu
            ->action(mode == int(FirstStep::RepairAddressBook) ? MenuCommand::recoverAddressBook
                                                               : MenuCommand::repairAddressBook)
            ->trigger();
        step.frame().menu->action(command)->trigger();
        checkAgreement();
        // From the button, starting from the default mode.
        step.frame().menu->action(MenuCommand::findEverything)->trigger();
        // On the button's mark: a radio button takes a click only on its mark and caption.
        QAbstractButton* button = step.modeButton(FirstStep::ModeButton(mode));
        // Half the height serves for both coordinates: a button 20 pixels high is clicked at (10,
        // 10), near its left edge, however long its caption is.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(button->height() / 2, button->height() / 2));
        checkAgreement();
    }

    // A click on a disk sets the job's disk and the properties together; a click on the root
    // resets only the job's disk. After it the list still describes disk 1 while the job holds
    // disk 0.
    void clickingDisksSetsTheJobDiskAndProperties() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
        QCOMPARE(wizard.job.diskNumber, 1);
        // Kept so that the list can be compared with itself after the click on the root.
        const QStringList diskOneRows = step.propertyList()->rows();
        QCOMPARE(diskOneRows, QStringList({"Physical Disk Number : 1", "Disk Size  : 100 MB"}));
        QCOMPARE(step.frame().sidePictureName(), QStringLiteral("Step2.bmp"));
        test::clickItem(step.diskTree(), QStringLiteral("My Computer"));
        QCOMPARE(wizard.job.diskNumber, 0); // the root names no disk: disk 0 is searched
        QCOMPARE(step.propertyList()->rows(), diskOneRows); // the root leaves the list alone
    }

    // Once the step shows, the first disk is the current item, as the properties say; a click
    // into the tree of an inactive window keeps the item clicked; Tab into the tree selects
    // the root.
    void treeHighlightAgreesWithTheProperties() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QCOMPARE(step.diskTree()->currentItem()->text(0), QStringLiteral("Disk0"));
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 0"));
        QWidget other;
        other.show();
        // The other window has to be active first, so that the next click both activates the step
        // and picks an item. The item clicked must win over any selection made when the focus
        // arrives.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
        QCOMPARE(step.diskTree()->currentItem()->text(0), QStringLiteral("Disk1"));
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 1"));
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::TreePosition));
        // Starts from the tree, position 1, and goes once round: 2 is the mode buttons, 3 is Next,
        // 6 is Exit, then the tree again.
        for (int position : {2, 3, 5, 6, 1}) { // no report: View Report is passed
            test::pressKey(&step, Qt::Key_Tab);
            QCOMPARE(wizard.state.focusPosition, position);
        }
        // Disk1 was current before the round, so it is the arrival by Tab that moved the highlight
        // to the root.
        QCOMPARE(step.diskTree()->currentItem()->text(0), QStringLiteral("My Computer"));
    }

    // The properties list hands the focus to the first mode button when it is left by the
    // keyboard or for another window; a click elsewhere keeps the control clicked.
    void leavingThePropertyList_data() {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("another window") << "window";
        QTest::newRow("a click into the tree") << "click";
    }
    // The three ways of leaving fall into two results: Tab and another window both end at the mode
    // buttons, while a click into the tree keeps the focus there and sets the tree's position.
    void leavingThePropertyList() {
        QFETCH(QString, leaveBy);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        PropertyList* list = step.propertyList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(step.focusWidget(), list);
        // Declared outside the branch so that the window stays open until the checks below are
        // done; leaving the branch would destroy it and could give the focus back.
        QWidget other;
        if (leaveBy == QLatin1String("Tab")) {
            test::pressKey(&step, Qt::Key_Tab);
        } else if (leaveBy == QLatin1String("window")) {
            other.show();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
        }
        if (leaveBy == QLatin1String("click")) {
            QCOMPARE(step.focusWidget(), step.diskTree());
            QCOMPARE(wizard.state.focusPosition, int(FirstStep::TreePosition));
        } else {
            // Polls, because the focus may be handed on only once events are processed.
            // focusWidget names the step's own focus child, so the check also works while the
            // other window is active.
            QTRY_COMPARE(step.focusWidget(), step.modeButton(FirstStep::FindEverything));
            QCOMPARE(wizard.state.focusPosition, int(FirstStep::ModePosition));
        }
    }

    // Back from the repair paths step can leave its position 0 behind: the tree leaving the
    // focus makes it the tree's, unless the window was minimised.
    void leavingTheTreeTurnsPositionZeroIntoTheTree_data() {
        // The two rows differ only in the minimised flag, which decides whether a position of 0 is
        // replaced.
        QTest::addColumn<bool>("minimised");
        QTest::newRow("shown") << false;
        QTest::newRow("minimised") << true;
    }
    void leavingTheTreeTurnsPositionZeroIntoTheTree() {
        QFETCH(bool, minimised);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        // The tree has to hold the focus here, or the click below would not make it lose it and
        // nothing would be tested.
        QCOMPARE(step.focusWidget(), step.diskTree());
        // Position and flag are set by hand, which gives the state left by the repair paths step
        // without opening it or minimising the window.
        wizard.state.focusPosition = 0;
        wizard.state.windowMinimised = minimised;
        // Clicking the list takes the focus from the tree. With the window shown, 0 becomes the
        // tree's position; with the flag set it stays 0.
        QTest::mouseClick(step.propertyList()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(wizard.state.focusPosition, minimised ? 0 : int(FirstStep::TreePosition));
    }

    // Next without a mode must not open a step: it asks for a mode, empties the properties, gives
    // the buttons back and leaves the first step visible.
    void noModeCheckedGivesThePromptAndEmptiesTheList() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QTest::mouseClick(step.modeButton(FirstStep::RepairIncredimailFile), Qt::LeftButton);
        test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
        for (int mode = 0; mode < 4; ++mode) {
            QVERIFY(!step.modeButton(FirstStep::ModeButton(mode))->isChecked());
        }
        // Starts as false, so the test also fails if the prompt never opens and the callback never
        // runs.
        bool nextDisabledWhileOpen = false;
        // Runs while the prompt is open, the only time at which the disabled Next button and the
        // prompt count of 1 can be seen; both are undone by the time the click returns.
        wizard.prompts.whileOpen = [&] {
            nextDisabledWhileOpen =
                !step.frame().nextButton->isEnabled() && wizard.job.promptOpen.load() == 1;
        };
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        QCOMPARE(wizard.prompts.shown[0].text,
                 QStringLiteral("Please select mode before continuing further"));
        QVERIFY(nextDisabledWhileOpen);
        QVERIFY(step.frame().nextButton->isEnabled());
        QVERIFY(step.frame().exitButton->isEnabled());
        // Disk1 was clicked before, so the list had been given that disk's rows and is emptied by
        // the prompt's path.
        QVERIFY(step.propertyList()->rows().isEmpty());
        QCOMPARE(step.frame().sidePictureName(), QStringLiteral("Step2.bmp"));
        // A depth of 0 shows that no further step was entered.
        QCOMPARE(wizard.state.wizardDepth, 0);
        QVERIFY(step.isVisible());
    }

    // Both rows run past the tree at 1 to a second 2, which proves that the round closes. Without
    // a report it has five stops instead of six.
    void tabCyclesThePositions_data() {
        QTest::addColumn<bool>("reportExists");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("View Report enabled") << true << QList<int>{2, 3, 4, 5, 6, 1, 2};
        QTest::newRow("View Report disabled: 4 skipped") << false << QList<int>{2, 3, 5, 6, 1, 2};
    }
    void tabCyclesThePositions() {
        QFETCH(bool, reportExists);
        QFETCH(QList<int>, positions);
        test::WizardFixture wizard;
        if (reportExists) {
            // Written before the step opens, because the step decides from it whether View Report
            // is enabled and so whether Tab stops at 4.
            wizard.writeReport("a report");
        }
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        // There is no entry for position 1, so the picture is not checked when Tab reaches the
        // tree.
        const QMap<int, QString> pictures{{2, "Step2.bmp"},
                                          {3, "Step3.bmp"},
                                          {4, "Step1.bmp"},
                                          {5, "Step1.bmp"},
                                          {6, "Step1.bmp"}};
        for (int expected : positions) {
            test::pressKey(&step, Qt::Key_Tab);
            QCOMPARE(wizard.state.focusPosition, expected);
            if (pictures.contains(expected)) {
                QCOMPARE(step.frame().sidePictureName(), pictures[expected]);
            }
        }
        // The last position is 2, and the focus is on the checked mode's button, here the default
        // one.
        QCOMPARE(step.focusWidget(), step.modeButton(FirstStep::FindEverything));
        // Shift+Tab does nothing, and neither does Tab while Shift is held or a prompt is open.
        test::pressKey(&step, Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift is sent as a key of its own and the Tab after it carries no modifier, so what
        // stops the Tab is the step's own record of Shift being down.
        QTest::keyPress(step.focusWidget(), Qt::Key_Shift);
        test::pressKey(&step, Qt::Key_Tab);
        QTest::keyRelease(step.focusWidget(), Qt::Key_Shift);
        // Set by hand to stand for an open prompt, and put back to 0 so that the state is as
        // before.
        wizard.job.promptOpen = 1;
        test::pressKey(&step, Qt::Key_Tab);
        wizard.job.promptOpen = 0;
        QCOMPARE(wizard.state.focusPosition, positions.last());
        // The release has to reach the step as well; a flag left set would block each later Tab.
        QVERIFY(!wizard.state.shiftHeld);
    }

    // Enter acts on the stored position: at 4 it opens the report viewer, at 6 it asks the exit
    // question. Both the main Enter key and the keypad's are used.
    void enterRunsTheCommandAtThePosition() {
        test::WizardFixture wizard;
        wizard.writeReport("a report");
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        // Three Tabs go from 1 through 2 and 3 to 4; the report written above is what makes 4 a
        // stop.
        for (int i = 0; i < 3; ++i) {
            test::pressKey(&step, Qt::Key_Tab); // to View Report
        }
        QCOMPARE(wizard.state.focusPosition, 4);
        test::pressKey(&step, Qt::Key_Return);
        // Polled because the command runs from the event loop after the key press, not within it.
        QTRY_COMPARE(wizard.shell.requests.size(), qsizetype(1));
        QVERIFY(wizard.shell.requests[0].startsWith("viewer:"));
        test::pressKey(&step, Qt::Key_Tab);
        test::pressKey(&step, Qt::Key_Tab); // to Exit
        test::pressKey(&step, Qt::Key_Enter);
        QTRY_COMPARE(wizard.prompts.shown.size(), std::size_t(1));
        QCOMPARE(wizard.prompts.shown[0].kind, test::ShownPrompt::Kind::Question);
    }

    // Escape takes the path of the exit question. No answer of yes is set, so the step stays open,
    // Next is enabled again and the prompt count returns to 0.
    void escAsksTheExitQuestion() {
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        bool nextDisabledWhileOpen = false;
        wizard.prompts.whileOpen = [&] {
            nextDisabledWhileOpen = !step.frame().nextButton->isEnabled();
        };
        test::pressKey(&step, Qt::Key_Escape);
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        // The text is compared whole, so the 47 blanks after the question are part of what is
        // expected.
        QCOMPARE(wizard.prompts.shown[0].text,
                 QStringLiteral("Do you want to exit ?") + QString(47, ' '));
        QVERIFY(nextDisabledWhileOpen);
        QVERIFY(step.frame().nextButton->isEnabled());
        QVERIFY(step.isVisible());
        QCOMPARE(wizard.job.promptOpen.load(), 0);
    }

    // While the question is open, the close box, Escape and the Exit button are each tried from
    // inside it. One recorded prompt at the end means that none of them asked again.
    void secondCloseWhileTheQuestionIsOpenIsIgnored() {
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        wizard.prompts.whileOpen = [&] {
            step.close();
            test::pressKey(&step, Qt::Key_Escape);
            QTest::mouseClick(step.frame().exitButton, Qt::LeftButton); // disabled meanwhile
        };
        step.close();
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        QVERIFY(step.isVisible());
        QVERIFY(step.frame().exitButton->isEnabled());
        QVERIFY(step.frame().nextButton->isEnabled());
    }

    // The report is written so that View Report starts enabled; otherwise it would be disabled for
    // a reason that has nothing to do with the question.
    void exitAnsweredNoLeavesEveryButtonEnabled() {
        test::WizardFixture wizard;
        wizard.writeReport("a report");
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QTest::mouseClick(step.frame().exitButton, Qt::LeftButton);
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        // The list's type is spelled out because the buttons are of different classes and the
        // compiler could not settle on one type from the braces.
        for (QWidget* button : std::initializer_list<QWidget*>{
                 step.frame().nextButton, step.frame().exitButton, step.frame().helpButton,
                 step.frame().reportButton, step.modeButton(FirstStep::RecoverAndRepair),
                 step.modeButton(FirstStep::RepairIncredimailFile)}) {
            QVERIFY(button->isEnabled());
        }
        // The click moved the position to Exit, and answering no does not move it back.
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::ExitPosition));
    }

    // Up on the first mode and Down on the last must change nothing: the arrows do not wrap round,
    // and neither the checked button nor the job's mode moves.
    void arrowsStopAtTheEndsOfTheModeGroup() {
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QTest::mouseClick(step.modeButton(FirstStep::FindEverything), Qt::LeftButton);
        test::pressKey(&step, Qt::Key_Up);
        QVERIFY(step.modeButton(FirstStep::FindEverything)->isChecked());
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);
        step.frame().menu->action(MenuCommand::repairAddressBook)->trigger();
        // The menu command checks the last mode; the focus is then set directly, so that Down is
        // delivered to that button.
        step.modeButton(FirstStep::RepairAddressBook)->setFocus();
        test::pressKey(&step, Qt::Key_Down);
        QVERIFY(step.modeButton(FirstStep::RepairAddressBook)->isChecked());
        QCOMPARE(step.focusWidget(), step.modeButton(FirstStep::RepairAddressBook));
        QCOMPARE(wizard.job.mode, RecoveryMode::RepairAddressBook);
    }

    // Leaves with an address book mode and Disk1 chosen, then checks what Back resets: mode,
    // contacts flag, menu, job disk, properties and picture. Position and highlight are not reset.
    void backFromThePartitionStepRestoresTheDefaultMode() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        step.frame().menu->action(MenuCommand::recoverAddressBook)->trigger();
        test::clickItem(step.diskTree(), QStringLiteral("Disk1"));
        QTest::mouseClick(step.modeButton(FirstStep::RecoverAddressBook), Qt::LeftButton);
        bool firstStepHidden = false;
        // No real depth is -1, so this value also fails the check if the partition step never
        // opens.
        int depthInside = -1;
        // Set up before Next is clicked: the click returns only after the partition step has been
        // left, and its Back button is pressed in here.
        test::whenShown<PartitionStep>([&](PartitionStep* partition) {
            firstStepHidden = !step.isVisible();
            depthInside = wizard.state.wizardDepth;
            QTest::mouseClick(partition->frame().backButton, Qt::LeftButton);
        });
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        QVERIFY(firstStepHidden);
        QCOMPARE(depthInside, 1);
        QVERIFY(step.isVisible());
        QCOMPARE(wizard.state.wizardDepth, 0);
        QVERIFY(step.modeButton(FirstStep::FindEverything)->isChecked());
        QVERIFY(!step.modeButton(FirstStep::RecoverAddressBook)->isChecked());
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);
        QCOMPARE(wizard.job.contactsMode, false);
        QCOMPARE(step.frame().menu->checkedMode(), MenuCommand::findEverything);
        // The job and the properties are back at disk 0 while the tree still highlights Disk1, as
        // checked below. The job's disk therefore cannot be read from the tree's current item
        // after a Back.
        QCOMPARE(wizard.job.diskNumber, 0);
        QCOMPARE(step.propertyList()->rows().first(), QStringLiteral("Physical Disk Number : 0"));
        QCOMPARE(step.frame().sidePictureName(), QStringLiteral("Step1.bmp"));
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::NextPosition));
        QCOMPARE(step.diskTree()->currentItem()->text(0), QStringLiteral("Disk1"));
    }

    // The keyboard way to the partition step: two Tabs go from 1 through 2 to 3, which is Next,
    // and Enter runs it. Opening and return are polled since the command runs after the key press.
    void enterAtNextOpensThePartitionStep() {
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        test::pressKey(&step, Qt::Key_Tab);
        test::pressKey(&step, Qt::Key_Tab);
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::NextPosition));
        bool opened = false;
        test::whenShown<PartitionStep>([&](PartitionStep* partition) {
            opened = true;
            partition->runBack();
        });
        test::pressKey(&step, Qt::Key_Return);
        QTRY_VERIFY(opened);
        QTRY_VERIFY(step.isVisible());
    }

    // Two Enter presses delivered before the event loop runs open one step; while it is open
    // the first step's Exit asks nothing.
    void enterTwiceOpensOneStep_data() {
        QTest::addColumn<bool>("repairMode");
        QTest::newRow("partition step") << false;
        QTest::newRow("repair paths step") << true;
    }
    // The second Enter arrives before the first has been acted on, so a check for an already open
    // step has to hold when the queued commands run. Both kinds of next step are tried.
    void enterTwiceOpensOneStep() {
        QFETCH(bool, repairMode);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        if (repairMode) {
            step.frame().menu->action(MenuCommand::repairIncredimailFile)->trigger();
        }
        // Focus and position are both set: the key goes to the focused widget, but the command is
        // chosen by the position.
        step.frame().nextButton->setFocus();
        wizard.state.focusPosition = FirstStep::NextPosition;
        // Uses click() on the button itself, since the first step is hidden while the next one is
        // open and a mouse click needs a visible target. click() does nothing on a disabled
        // button.
        const auto pressExit = [&] { step.frame().exitButton->click(); };
        // The helper is given the window type to count, the action to try while that window is
        // open, and how to leave it. Both branches give a count, which has to be 1.
        const int opened =
            repairMode
                ? test::windowsOpenedByTwoEnters<RepairPathsStep>(
                      &step, pressExit, [](RepairPathsStep* paths) { paths->runBack(); })
                : test::windowsOpenedByTwoEnters<PartitionStep>(
                      &step, pressExit, [](PartitionStep* partition) { partition->runBack(); });
        QCOMPARE(opened, 1);
        QVERIFY(wizard.prompts.shown.empty());
        QVERIFY(step.isVisible());
    }

    // A repair mode opens the repair paths step in its mode; its Back returns here with the
    // mode set back to the default, finding everything.
    void repairModesOpenTheRepairPathsStep() {
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        step.frame().menu->action(MenuCommand::repairAddressBook)->trigger();
        bool openedForContacts = false;
        // Mode and picture are read while the step is open, because Back resets the mode to
        // finding everything and with it the contacts flag. The flag checked below fails alike for
        // a step that never opened and one opened in the wrong mode.
        test::whenShown<RepairPathsStep>([&](RepairPathsStep* paths) {
            openedForContacts = wizard.job.contactsMode &&
                                paths->frame().sidePictureName() == QLatin1String("help6c.bmp");
            paths->runBack();
        });
        QTest::mouseClick(step.frame().nextButton, Qt::LeftButton);
        QTRY_VERIFY(openedForContacts);
        QVERIFY(wizard.prompts.shown.empty());
        QTRY_VERIFY(step.isVisible());
        QCOMPARE(wizard.job.mode, RecoveryMode::FindEverything);
    }

    // The second click must find the help window already open, leave the position alone and open
    // no second window.
    void helpButtonTwiceOpensOneWindow() {
        test::WizardFixture wizard;
        OpenFirstStep open(wizard);
        FirstStep& step = open.step;
        QTest::mouseClick(step.frame().helpButton, Qt::LeftButton);
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::HelpPosition));
        // Moved away from Help on purpose: otherwise the position would read the same whether or
        // not the second click had set it again.
        wizard.state.focusPosition = FirstStep::TreePosition;
        // The help window may have become the active one, so the step is brought back before its
        // button is clicked again.
        step.activateWindow();
        QTest::mouseClick(step.frame().helpButton, Qt::LeftButton);
        QCOMPARE(wizard.state.focusPosition, int(FirstStep::TreePosition)); // already open
        int viewers = 0;
        // Counts visible windows only, over the whole application, and closes each one found so
        // that none is left for the tests that follow.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("helpViewer") && window->isVisible()) {
                ++viewers;
                window->close();
            }
        }
        QCOMPARE(viewers, 1);
    }

    // Answering yes ends the process, so it happens in a child and only the exit status comes
    // back; 0 stands for a normal end.
    void closeBoxAnsweredYesEndsTheProgram() {
        const int status = test::exitStatusInChild([] {
            test::WizardFixture wizard;
            // Allowed in the child's own fixture only; the other tests here leave it alone.
            wizard.processEnd.mayEnd = true;
            wizard.prompts.answerYes = true;
            // Built directly and not through OpenFirstStep, as close() needs no active window and
            // a failed wait in the child would not be reported as this test's result.
            FirstStep step(wizard.context);
            step.show();
            step.close();
        });
        QCOMPARE(status, 0);
    }
};

QTEST_MAIN(FirstStepTest)
#include "FirstStepTest.moc"
