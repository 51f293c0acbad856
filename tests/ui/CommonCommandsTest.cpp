// The commands of every step: the report viewer and when it is offered, the three help
// attempts, the help already open (ours or in the desktop's browser) and the PATH rule, the
// web page, the about box's owner lines, and the exit question's guard.
#include "ui/CommonCommands.h"

#include "WizardFixture.h"
#include "ui/AboutBox.h"
#include "ui/ApplicationIdentity.h"
#include "ui/HelpViewer.h"

#include <QLabel>
#include <QMessageBox>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

class CommonCommandsTest : public QObject {
    Q_OBJECT
private:
    static void closeHelpWindows() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("helpViewer")) {
                window->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static int helpWindowCount() {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            count += window->objectName() == QLatin1String("helpViewer") && window->isVisible();
        }
        return count;
    }

private slots:
    void cleanup() { closeHelpWindows(); }

    void viewReportOpensTheNamedReport() {
        test::WizardFixture wizard;
        CommonCommands commands(wizard.context);
        commands.viewReport(); // never disabled: with no report the viewer gets no file
        wizard.writeReport("report");
        commands.viewReport();
        QCOMPARE(
            wizard.shell.requests,
            QStringList({"viewer:", "viewer:" + QString::fromStdString(
                                                    (wizard.installFolder / "1.txt").string())}));
    }

    // Without a desktop opener (a bare rescue system) the report and the web page are named in
    // full, so the user can open them by hand; the help falls back to our own viewer.
    void whatNothingCanOpenIsNamedWithItsPath() {
        test::WizardFixture wizard;
        wizard.shell.openerFound = false;
        wizard.writeReport("report");
        CommonCommands commands(wizard.context);
        commands.viewReport();
        commands.showOnline();
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(2));
        const QString report = QString::fromStdString((wizard.installFolder / "1.txt").string());
        QVERIFY2(wizard.prompts.shown[0].text.endsWith(report),
                 qPrintable(wizard.prompts.shown[0].text));
        QVERIFY2(wizard.prompts.shown[1].text.endsWith(QLatin1String(defaultOnlineAddress)),
                 qPrintable(wizard.prompts.shown[1].text));
    }

    // The help viewer belongs to the step in front, so that step's modality leaves it free to
    // be scrolled and closed, and it lies within the screen's free area.
    void theHelpViewerIsAWindowOfTheStepInFront() {
        test::WizardFixture wizard;
        QDialog step;
        step.setWindowModality(Qt::ApplicationModal);
        step.show();
        QWidget* viewer = openHelpViewer(QStringLiteral("/nowhere/help.html"),
                                         QString::fromUtf8(helpWindowTitle));
        QCOMPARE(viewer->parentWidget(), &step);
        QVERIFY(viewer->isWindow());
        QVERIFY(viewer->screen()->availableGeometry().contains(viewer->frameGeometry()));
        viewer->close();
    }

    void helpTriesBareNameThenFolderThenViewer_data() {
        QTest::addColumn<int>("openableAttempt"); // 0 none, 1 bare name, 2 in the folder
        QTest::addColumn<int>("requestCount");
        QTest::addColumn<int>("viewers");
        QTest::newRow("bare name opens") << 1 << 1 << 0;
        QTest::newRow("folder path opens") << 2 << 2 << 0;
        QTest::newRow("neither: our viewer") << 0 << 2 << 1;
    }
    void helpTriesBareNameThenFolderThenViewer() {
        QFETCH(int, openableAttempt);
        QFETCH(int, requestCount);
        QFETCH(int, viewers);
        test::WizardFixture wizard;
        const QString bare = QString::fromUtf8(helpDocumentName);
        const QString inFolder =
            QString::fromStdString((wizard.installFolder / helpDocumentName).string());
        if (openableAttempt == 1) {
            wizard.shell.openableDocuments.insert(bare);
        } else if (openableAttempt == 2) {
            wizard.shell.openableDocuments.insert(inFolder);
        }
        CommonCommands commands(wizard.context);
        QVERIFY(commands.showHelp());
        const QStringList expected =
            QStringList({"document:" + bare, "document:" + inFolder}).mid(0, requestCount);
        QCOMPARE(wizard.shell.requests, expected);
        QCOMPARE(helpWindowCount(), viewers);
    }

    void helpOpenedTwiceKeepsOneWindow() {
        test::WizardFixture wizard;
        CommonCommands commands(wizard.context);
        QVERIFY(commands.showHelp());
        QVERIFY(!commands.showHelp());
        QCOMPARE(helpWindowCount(), 1);
        QCOMPARE(wizard.shell.requests.size(), 2); // the second Help asked nothing
    }

    void helpAppendsTheInstallFolderToPathEachTime() {
        test::WizardFixture wizard;
        wizard.shell.openableDocuments.insert(QString::fromUtf8(helpDocumentName));
        // The user's own copy of the help, so that its folder is the one named.
        test::writeWholeFile(wizard.installFolder / helpDocumentName, "<html></html>");
        const QByteArray original = qgetenv("PATH");
        CommonCommands commands(wizard.context);
        for (int i = 0; i < 3; ++i) {
            commands.showHelp();
        }
        const QByteArray folder = QByteArray::fromStdString(wizard.installFolder.path().string());
        // No empty entry, which would stand for the current folder.
        QCOMPARE(qgetenv("PATH"), original + ":" + folder + ":" + folder + ":" + folder);
        // With no install folder the help's installed folder is named: never an empty entry.
        wizard.settings.writeProductSetting(installFolderValue, "");
        commands.showHelp();
        const QByteArray after = qgetenv("PATH");
        QVERIFY(after.startsWith(original + ":" + folder + ":" + folder + ":" + folder + ":"));
        QVERIFY(!after.endsWith(":") && !after.contains("::"));
        qputenv("PATH", original + ":" + folder + ":" + folder + ":" + folder);
        // A PATH that no longer fits its limit is left alone.
        const QByteArray longPath(int(pathLimit), 'p');
        qputenv("PATH", longPath);
        commands.showHelp();
        QCOMPARE(qgetenv("PATH"), longPath);
        qputenv("PATH", original);
    }

    // The desktop's browser shows the help document's title before its own name.
    void helpOpenInTheDesktopBrowserIsNotOpenedAgain() {
        test::WizardFixture wizard;
        wizard.shell.desktopWindowTitles = {
            QStringLiteral("Help - Kelvane for Incredimail \u2014 Mozilla Firefox")};
        CommonCommands commands(wizard.context);
        QVERIFY(!commands.showHelp());
        QVERIFY(wizard.shell.requests.isEmpty());
        QCOMPARE(helpWindowCount(), 0);
        wizard.shell.desktopWindowTitles = {QStringLiteral("Kelvane for Incredimail")};
        QVERIFY(commands.showHelp()); // the wizard's own title is not the help's
    }

    // The View Report buttons are offered when the named report file exists, even empty.
    void reportIsOfferedWhenItsFileExists_data() {
        QTest::addColumn<QString>("report"); // "-" for no setting
        QTest::addColumn<bool>("offered");
        QTest::newRow("no setting") << "-" << false;
        QTest::newRow("named file missing") << "gone.txt" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("empty file") << "empty.txt" << true;
        QTest::newRow("a report") << "1.txt" << true;
    }
    void reportIsOfferedWhenItsFileExists() {
        QFETCH(QString, report);
        QFETCH(bool, offered);
        test::WizardFixture wizard;
        test::writeWholeFile(wizard.installFolder / "empty.txt", "");
        test::writeWholeFile(wizard.installFolder / "1.txt", "a report");
        std::filesystem::create_directory(wizard.installFolder / "folder");
        if (report != QLatin1String("-")) {
            wizard.settings.writeProductSetting(
                reportFileValue, (wizard.installFolder / report.toStdString()).string());
        }
        QCOMPARE(reportFileExists(wizard.settings), offered);
    }

    void onlineOpensTheConfiguredPage() {
        test::WizardFixture wizard;
        CommonCommands commands(wizard.context);
        commands.showOnline();
        wizard.settings.writeProductSetting(onlineAddressValue, "https://example.org/kv");
        commands.showOnline();
        QCOMPARE(wizard.shell.requests, QStringList({QStringLiteral("web:") + defaultOnlineAddress,
                                                     "web:https://example.org/kv"}));
    }

    void aboutShowsRegisteredOwnerForThePlatform_data() {
        QTest::addColumn<bool>("win9x");
        QTest::addColumn<bool>("valuesPresent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NT, present") << false << true << "Ada Owner\r\nExample Ltd";
        QTest::newRow("9x reads its own key") << true << true << "Old Owner\r\nOld Org";
        QTest::newRow("missing") << false << false << "\r\n";
    }
    void aboutShowsRegisteredOwnerForThePlatform() {
        QFETCH(bool, win9x);
        QFETCH(bool, valuesPresent);
        QFETCH(QString, expected);
        test::WizardFixture wizard;
        if (valuesPresent) {
            const std::string_view nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
            const std::string_view old = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
            wizard.settings.writeSetting(RootKey::LocalMachine, nt, "RegisteredOwner", "Ada Owner");
            wizard.settings.writeSetting(RootKey::LocalMachine, nt, "RegisteredOrganization",
                                         "Example Ltd");
            wizard.settings.writeSetting(RootKey::LocalMachine, old, "RegisteredOwner",
                                         "Old Owner");
            wizard.settings.writeSetting(RootKey::LocalMachine, old, "RegisteredOrganization",
                                         "Old Org");
        }
        wizard.context.platformKind = win9x ? PlatformKind::Win9x : PlatformKind::NT;
        QString shownOwner;
        test::whenShown<AboutBox>([&](AboutBox* box) {
            shownOwner = box->findChild<QLabel*>(QStringLiteral("registeredOwner"))->text();
            box->accept();
        });
        CommonCommands(wizard.context).showAbout(nullptr);
        QCOMPARE(shownOwner, expected);
    }

    // The wizard names itself and its desktop entry; its icon is on the windows that have
    // none of their own: the help viewer and the message boxes.
    void applicationIntroducesItself() {
        introduceApplication();
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Kelvane for Incredimail"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("kelvane-wizard"));
        QVERIFY(!QApplication::windowIcon().isNull());
        const qint64 icon = QApplication::windowIcon().cacheKey();
        test::WizardFixture wizard;
        CommonCommands(wizard.context).showHelp();
        QCOMPARE(helpWindowCount(), 1);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("helpViewer")) {
                QCOMPARE(window->windowIcon().cacheKey(), icon);
            }
        }
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kelvane for Incredimail"),
                        QStringLiteral("text"));
        QCOMPARE(box.windowIcon().cacheKey(), icon);
    }

    void exitWhilePromptOpenAsksNothing() {
        test::WizardFixture wizard;
        CommonCommands commands(wizard.context);
        wizard.job.promptOpen = 1;
        QVERIFY(!commands.confirmExit());
        QVERIFY(wizard.prompts.shown.empty());
        wizard.job.promptOpen = 0;
        QVERIFY(commands.confirmExit()); // answered No
        QCOMPARE(wizard.prompts.shown.size(), std::size_t(1));
        QCOMPARE(wizard.prompts.shown[0].text, exitQuestion(47));
        QCOMPARE(wizard.prompts.shown[0].caption, QStringLiteral("Kelvane for Incredimail"));
        QCOMPARE(wizard.job.promptOpen.load(), 0);
    }

    void exitAnsweredYesEndsTheProcessWithStatusZero() {
        const int status = test::exitStatusInChild([] {
            test::WizardFixture wizard;
            wizard.processEnd.mayEnd = true;
            wizard.prompts.answerYes = true;
            CommonCommands(wizard.context).confirmExit();
        });
        QCOMPARE(status, 0);
    }
};

QTEST_MAIN(CommonCommandsTest)
#include "CommonCommandsTest.moc"
