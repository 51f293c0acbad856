// Every text the user meets in the language of the wizard: each language file has every text,
// and a walk through every step, dialog and message in French, Dutch and German finds no
// text left in English where the language has its own words for it (Qt's own buttons too).
#include "WizardFixture.h"
#include "job/RecoveryMode.h"
#include "support/MailboxBuilder.h"
#include "tools/textlib/LanguageFile.h"
#include "ui/AboutBox.h"
#include "ui/CommonCommands.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/PropertyList.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"
#include "ui/TelephonicBox.h"
#include "ui/TextIds.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <sstream>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

const std::filesystem::path languageFolder = std::filesystem::path(KELVANE_TEST_RESOURCES);

// Reads in binary, so line ends reach findText as they are stored. A file that cannot be opened
// gives an empty string and no error here; the tests notice it because findText then finds
// nothing.
std::string fileText(const std::string& name) {
    std::ifstream in(languageFolder / name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

QString unescaped(const std::string& text) {
    // A language file holds one text per line, so a line break inside a text is written as a
    // backslash and an 'n'. This turns the two characters into a real break.
    return QString::fromStdString(text).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// Compared without mnemonics, blanks at either end or runs of blanks.
QString normalised(QString text) {
    // The signs are removed before the blanks are tidied, because removing them can leave a double
    // blank: "A && B" becomes "A  B" and then "A B". "  Ne&xt " becomes "Next".
    return text.remove(QLatin1Char('&')).simplified();
}

// The texts whose English words have words of their own in `language`, by English words.
std::map<QString, QString> translatedAway(const std::string& language) {
    const std::string english = fileText("EnglishA.dat");
    const std::string other = fileText(language);
    std::map<QString, QString> texts;
    for (const InterfaceText& text : allInterfaceTexts) {
        const auto englishText = textlib::findText(english, text.textId);
        const auto otherText = textlib::findText(other, text.textId);
        if (!englishText || !otherText) {
            // A text missing from either file is passed over here; everyLanguageFileHasEveryText
            // is the test that reports it.
            continue;
        }
        const QString from = normalised(unescaped(*englishText));
        // A text with a place for a value is matched by its words, not here.
        if (!from.isEmpty() && !from.contains(QLatin1String("%1")) &&
            from != normalised(unescaped(*otherText))) {
            // Texts that read the same in both languages stay out, or a correct caption would be
            // reported as English. The key is the English wording, so several ids with the same
            // words share one entry, and one of them translated differently is enough to create
            // it.
            texts[from] = normalised(unescaped(*otherText));
        }
    }
    return texts;
}

// Every text a window shows, its menus and tooltips included; multi-line texts by line, and
// a properties row "Label : value" also by its label.
QStringList textsOf(QWidget& window) {
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            texts << line;
            if (line.contains(QLatin1Char(':'))) {
                // For "Mode : Recover" this adds "Mode " as well, because a whole row with its
                // value would match no entry of the language files. The blank at the end goes when
                // the texts are compared.
                texts << line.section(QLatin1Char(':'), 0, 0);
            }
        }
    };
    // A lambda declared with auto cannot call itself, so the function has a named type. It follows
    // submenus to any depth without opening them.
    std::function<void(const QList<QAction*>&)> addMenu = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            add(action->text());
            if (action->menu() != nullptr) {
                addMenu(action->menu()->actions());
            }
        }
    };
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // findChildren does not return the window itself, so it is added for its own tooltip.
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        // Most widgets may have no tooltip. The empty text does no harm, as translatedAway never
        // makes an entry for one.
        add(widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            add(group->title());
        } else if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) {
            addMenu(menuBar->actions());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            add(tree->headerItem()->text(0));
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                add(tree->topLevelItem(i)->text(0));
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            for (int column = 0; column < table->columnCount(); ++column) {
                // A column whose header was never set has no item, and the pointer is null.
                if (table->horizontalHeaderItem(column) != nullptr) {
                    add(table->horizontalHeaderItem(column)->text());
                }
            }
        }
    }
    return texts;
}

// The texts of `texts` still in English although `language` has its own words for them.
QStringList leftInEnglish(const QStringList& texts, const std::map<QString, QString>& away) {
    QStringList found;
    for (const QString& text : texts) {
        // Texts are compared whole, so a longer sentence that merely contains an English caption
        // is not reported. The text is kept as shown, with its '&', to be easy to find on the
        // screen.
        if (away.count(normalised(text)) > 0) {
            found << text;
        }
    }
    return found;
}

} // namespace

// The first test compares the language files with each other and with the built-in defaults. The
// second builds the windows one after another: look reads the texts of a window with textsOf,
// leftInEnglish compares them with the map from translatedAway, and each match becomes a line in
// faults. Messages are recorded by the fixture during the walk and read at its end.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void everyLanguageFileHasEveryText() {
        const std::string english = fileText("EnglishA.dat");
        for (const InterfaceText& text : allInterfaceTexts) {
            const auto inEnglish = textlib::findText(english, text.textId);
            QVERIFY2(inEnglish.has_value(), qPrintable(QString::number(text.textId)));
            // The built-in default holds real line breaks, so the file's text is unescaped before
            // the two are compared.
            QCOMPARE(unescaped(*inEnglish), QString::fromUtf8(text.defaultText));
        }
        for (const char* language : {"FrenchA.dat", "DutchA.dat", "GermanA.dat"}) {
            const std::string other = fileText(language);
            for (const InterfaceText& text : allInterfaceTexts) {
                const auto translated = textlib::findText(other, text.textId);
                const QString where = QStringLiteral("%1 %2").arg(language).arg(text.textId);
                QVERIFY2(translated.has_value(), qPrintable(where));
                // A value's place is kept: the text is filled in where it is shown.
                for (const char* place : {"%1", "%2"}) {
                    // Both texts must have the place or both must lack it; where it stands in the
                    // sentence is free. A "%1" lost in translation would leave the value out of
                    // the message.
                    QVERIFY2(QString::fromUtf8(text.defaultText).contains(QLatin1String(place)) ==
                                 QString::fromStdString(*translated).contains(QLatin1String(place)),
                             qPrintable(where));
                }
            }
        }
    }

    void noTextIsLeftInEnglish_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("French") << "FrenchA.dat";
        QTest::newRow("Dutch") << "DutchA.dat";
        QTest::newRow("German") << "GermanA.dat";
    }
    void noTextIsLeftInEnglish() {
        QFETCH(QString, language);
        const std::map<QString, QString> away = translatedAway(language.toStdString());
        // With an unreadable file the map would be empty and every window would pass, so a minimum
        // size is required before the walk starts.
        QVERIFY(away.size() > 100);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        wizard.setLanguage(language.toStdString());
        wizard.job.installFolder = wizard.installFolder.path().string();
        QStringList faults;
        const auto look = [&](const QString& name, QWidget& window) {
            for (const QString& text : leftInEnglish(textsOf(window), away)) {
                faults << name + QStringLiteral(": \"") + text + QLatin1Char('"');
            }
        };
        {
            FirstStep step(wizard.context);
            look(QStringLiteral("first step"), step);
            // Closing raises the exit question. Here and below the walk provokes messages on
            // purpose, so that their texts are recorded and can be checked too.
            step.close(); // the exit question, answered No
        }
        chooseMode(wizard.job, RecoveryMode::RecoverAndRepair);
        wizard.state.wizardDepth = 1;
        {
            PartitionStep step(wizard.context);
            look(QStringLiteral("partition step"), step);
            // Setting the text from code is checked like typing, so the letter brings up the
            // message about the field.
            step.startField()->setText(QStringLiteral("x")); // a field that cannot stay
        }
        {
            SavingPathStep step(wizard.context);
            look(QStringLiteral("saving path step"), step);
            step.runNext(); // no folder chosen
        }
        {
            SearchStep step(wizard.context);
            look(QStringLiteral("search step"), step);
        }
        // The paths step and the results are built anew for each of the two modes, because the
        // mode is set in the job before they are created.
        for (const RecoveryMode mode :
             {RecoveryMode::RepairIncredimailFile, RecoveryMode::RepairAddressBook}) {
            chooseMode(wizard.job, mode);
            RepairPathsStep step(wizard.context);
            look(QStringLiteral("repair paths step"), step);
            step.runNext(); // no source chosen
            ResultsDialog results(wizard.context);
            look(QStringLiteral("results"), results);
        }
        CommonCommands commands(wizard.context);
        for (const bool about : {true, false}) {
            // The callback is registered before the box is opened, since it has to run while the
            // box is showing. Its reject closes the box again.
            test::whenShown<QDialog>([&](QDialog* box) {
                look(about ? QStringLiteral("about box") : QStringLiteral("telephone box"), *box);
                box->reject();
            });
            about ? commands.showAbout(nullptr) : commands.showTelephonic(nullptr);
        }
        for (const test::ShownPrompt& prompt : wizard.prompts.shown) {
            for (const QString& text : leftInEnglish(prompt.text.split(QLatin1Char('\n')), away)) {
                faults << QStringLiteral("message: \"") + text + QLatin1Char('"');
            }
        }
        // The walk provokes five messages: the exit question, the bad field, the missing folder
        // and the missing source in two modes. The bound makes sure the loop above had messages to
        // look at.
        QVERIFY(wizard.prompts.shown.size() >= 4);
        // Qt's own dialogs: the buttons of a message box.
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        for (QAbstractButton* button : box.buttons()) {
            // Qt's own captions are not in the language files, so they are compared directly with
            // their English form, shortcut sign included.
            if (QStringList{"&Yes", "&No", "Cancel"}.contains(button->text())) {
                faults << QStringLiteral("Qt's message box: \"") + button->text() +
                              QLatin1Char('"');
            }
        }
        for (const QString& fault : faults) {
            // Each fault is printed before the single check below, which can only say that there
            // were some. The "%s" keeps a percent sign in a text from being read as a format.
            qWarning("%s", qPrintable(fault));
        }
        QVERIFY2(faults.isEmpty(), "texts left in English (listed above)");
    }
};

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
