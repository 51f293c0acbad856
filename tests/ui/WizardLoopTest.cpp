// The wizard under the application's own event loop, as a user meets it: each scripted move
// runs once its step is on the screen, and the test checks the steps that came up, in order.
// Back must show the step before again (never end the program), and Exit from every step must
// end it, with status 0, only after Yes.
#include "WizardFixture.h"
#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "job/RecoveryMode.h"
#include "support/MailboxBuilder.h"
#include "ui/FirstStep.h"
#include "ui/ModalRun.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// One move: once the window named `step` is the one in front, press `button` on it.
struct Move {
    QString step;
    // "next", "back", "exit", "source" and "output" (the two Browse buttons), "repair" (the
    // first step's mailbox repair mode, then Next); on the results, any name is its Close.
    QString button;
};

std::vector<Move> movesOf(const QStringList& script) {
    std::vector<Move> moves;
    for (const QString& entry : script) {
        moves.push_back(
            {entry.section(QLatin1Char(':'), 0, 0), entry.section(QLatin1Char(':'), 1, 1)});
    }
    return moves;
}

QAbstractButton* buttonOf(QWidget* window, const QString& name) {
    if (auto* results = qobject_cast<ResultsDialog*>(window)) {
        return results->isWorking() || !results->closeButton()->isEnabled()
                   ? nullptr
                   : results->closeButton();
    }
    if (auto* first = qobject_cast<FirstStep*>(window); first && name == QLatin1String("repair")) {
        first->modeButton(FirstStep::RepairIncredimailFile)->click();
        return buttonOf(window, QStringLiteral("next"));
    }
    const auto buttons = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        const QString text = button->text();
        if ((name == QLatin1String("next") && text.contains(QLatin1String("xt"))) ||
            (name == QLatin1String("source") && text == QLatin1String("Bro&wse")) ||
            (name == QLatin1String("output") && text == QLatin1String("Br&owse")) ||
            (name == QLatin1String("back") && text.contains(QLatin1String("Back"))) ||
            (name == QLatin1String("exit") && button->toolTip() == QLatin1String("Exit"))) {
            return button->isEnabled() && button->isVisible() ? button : nullptr;
        }
    }
    return nullptr;
}

// Runs `moves` under QApplication::exec(); returns the steps seen in front, in order of the
// moves made, and whether the loop was still running when the script ended.
struct ScriptResult {
    QStringList visited;
    bool loopStillRan = false;
};
ScriptResult runScript(test::WizardFixture& wizard, const std::vector<Move>& moves) {
    ScriptResult result;
    std::size_t next = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* front = QApplication::activeModalWidget(); // the step in front
        if (front == nullptr || !front->isVisible()) {
            return;
        }
        if (next == moves.size()) {
            result.visited << front->objectName();
            result.loopStillRan = true;
            driver.stop();
            // Ends every loop at once, the steps' own included (quit() would first ask every
            // window to close, and the steps answer that with the exit question).
            QCoreApplication::exit(0);
            return;
        }
        const Move& move = moves[next];
        if (front->objectName() != move.step) {
            return;
        }
        QAbstractButton* button = buttonOf(front, move.button);
        if (button == nullptr) {
            return;
        }
        result.visited << front->objectName();
        ++next;
        // Pressed from a timer of its own: a step it opens runs a loop inside that press,
        // and this driver's timer does not fire again until its own call returns.
        QTimer::singleShot(0, button, &QAbstractButton::click);
    });
    QTimer::singleShot(0, [&] {
        FirstStep step(wizard.context);
        driver.start();
        runModal(step);
        QCoreApplication::exit(0);
    });
    // A script that cannot go on ends here; a timer of this run only, so that it cannot end
    // the next run's loop.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    giveUp.start(20000);
    QApplication::exec();
    driver.stop();
    return result;
}

void prepareStore(test::WizardFixture& wizard) {
    test::MailboxBuilder mailbox;
    mailbox.message(test::mailText({}));
    const test::MailboxFiles files = mailbox.write(wizard.installFolder.path() / "store");
    std::filesystem::create_directories(wizard.installFolder.path() / "out");
    wizard.shell.chosenFile = QString::fromStdString(files.index.string());
    wizard.shell.chosenFolder =
        QString::fromStdString((wizard.installFolder.path() / "out").string());
}

} // namespace

class WizardLoopTest : public QObject {
    Q_OBJECT
private slots:
    void backShowsTheStepBeforeAgain_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("visited");
        // Each move is "step:button"; the last entry of `visited` is the step in front at the end.
        QTest::newRow("partition step")
            << QStringList{"firstStep:next", "partitionStep:back", "firstStep:next",
                           "partitionStep:back"}
            << QStringList{"firstStep", "partitionStep", "firstStep", "partitionStep", "firstStep"};
        QTest::newRow("saving path step")
            << QStringList{"firstStep:next",     "partitionStep:next",  "savingPathStep:back",
                           "partitionStep:next", "savingPathStep:back", "partitionStep:back"}
            << QStringList{"firstStep",      "partitionStep", "savingPathStep", "partitionStep",
                           "savingPathStep", "partitionStep", "firstStep"};
        QTest::newRow("repair paths step")
            << QStringList{"firstStep:repair", "repairPathsStep:back", "firstStep:repair",
                           "repairPathsStep:back"}
            << QStringList{"firstStep", "repairPathsStep", "firstStep", "repairPathsStep",
                           "firstStep"};
        QTest::newRow("after a finished repair")
            << QStringList{"firstStep:repair",       "repairPathsStep:source",
                           "repairPathsStep:output", "repairPathsStep:next",
                           "resultsDialog:close",    "repairPathsStep:back"}
            << QStringList{"firstStep",     "repairPathsStep", "repairPathsStep", "repairPathsStep",
                           "resultsDialog", "repairPathsStep", "firstStep"};
    }
    void backShowsTheStepBeforeAgain() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, visited);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        prepareStore(wizard);
        const std::vector<Move> moves = movesOf(script);
        const ScriptResult result = runScript(wizard, moves);
        QCOMPARE(result.visited, visited);
        QVERIFY(result.loopStillRan);
    }

    void exitFromEveryStepEndsOnlyAfterYes_data() {
        QTest::addColumn<QStringList>("script");
        QTest::newRow("first step") << QStringList{"firstStep:exit"};
        QTest::newRow("partition step") << QStringList{"firstStep:next", "partitionStep:exit"};
        QTest::newRow("saving path step")
            << QStringList{"firstStep:next", "partitionStep:next", "savingPathStep:exit"};
        QTest::newRow("repair paths step")
            << QStringList{"firstStep:repair", "repairPathsStep:exit"};
    }
    void exitFromEveryStepEndsOnlyAfterYes() {
        QFETCH(QStringList, script);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        const std::vector<Move> moves = movesOf(script);
        // No: the step stays in front and the loop goes on.
        wizard.prompts.answerYes = false;
        const ScriptResult stayed = runScript(wizard, moves);
        QVERIFY(stayed.loopStillRan);
        QCOMPARE(stayed.visited.last(), moves.back().step);
        // Yes: the program ends with status 0, from inside the loop.
        const std::filesystem::path seen = wizard.installFolder.path() / "ended-on";
        const int status = test::exitStatusInChild([&] {
            test::WizardFixture child;
            child.addStandardDisks();
            child.prompts.answerYes = true;
            child.processEnd.mayEnd = true;
            child.processEnd.beforeEnd = [&](int) {
                QFile file(QString::fromStdString(seen.string()));
                if (file.open(QIODevice::WriteOnly) && QApplication::activeModalWidget()) {
                    file.write(QApplication::activeModalWidget()->objectName().toUtf8());
                }
            };
            runScript(child, moves);
        });
        QCOMPARE(status, 0);
        QFile file(QString::fromStdString(seen.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), moves.back().step);
    }
};

QTEST_MAIN(WizardLoopTest)
#include "WizardLoopTest.moc"
