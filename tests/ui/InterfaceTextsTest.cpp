// The interface texts: the language file chosen by the setting, the library's answers for
// every caption in every language, the shortcut letters of every step in every language, the
// defaults when a text is missing, and the start of the program without the library.
#include "ui/InterfaceTexts.h"

#include "WizardFixture.h"
#include "job/RecoveryMode.h"
#include "support/RunProgram.h"
#include "tools/textlib/GetMsg.h"
#include "tools/textlib/LanguageFile.h"
#include "ui/FirstStep.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/SavingPathStep.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QMultiMap>
#include <QtTest>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// everyLanguageHasEveryCaption compares the number of different texts with the size of this array.
// A caption added here therefore needs an entry in each language file, with wording that no other
// caption of that language has.
const InterfaceText allCaptions[] = {Text::selectDisk,
                                     Text::diskProperties,
                                     Text::recoveryModes,
                                     Text::propertiesHeader,
                                     Text::searchAndRepair,
                                     Text::next,
                                     Text::selectPartition,
                                     Text::partitionDetails,
                                     Text::partitionParameters,
                                     Text::partitionDetailsHeader,
                                     Text::startSector,
                                     Text::endSector,
                                     Text::back};
// Captions of the steps that later versions add; every language file carries them already.
constexpr int laterStepIds[] = {16, 18, 28, 30};

// The letter after a single '&', upper case; none when the caption has no shortcut.
std::optional<QChar> shortcutLetter(const QString& caption) {
    // The bound stops one character early, so a '&' at the very end has no letter after it and an
    // empty caption gives none. "Ne&xt" stops at the '&' in position 2 and gives 'X'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                // Upper case makes "&x" and "&X" count as the same key, as they are with Alt held.
                return caption[i + 1].toUpper();
            }
            // "&&" is how Qt writes a literal ampersand. This step and the loop's own pass over
            // both signs, so in "A && &B" the second '&' of the pair is not taken for the start of
            // a shortcut, and 'B' is found.
            ++i;
        }
    }
    return std::nullopt;
}

// The captions of a step by their shortcut letter: the menu bar's menus, the buttons, and the
// labels that lead to a field.
QMultiMap<QChar, QString> shortcutsOf(const QWidget& step) {
    // A multimap keeps entries with equal keys side by side, so two captions with one letter show
    // up as a count of 2 instead of one replacing the other.
    QMultiMap<QChar, QString> shortcuts;
    const auto add = [&](const QString& caption) {
        if (const std::optional<QChar> letter = shortcutLetter(caption)) {
            shortcuts.insert(*letter, caption);
        }
    };
    for (const QMenuBar* bar : step.findChildren<QMenuBar*>()) {
        // Only the titles on the bar are taken. The entries inside a menu get their letters when
        // that menu is open, so they do not compete with the step's buttons.
        for (const QAction* menu : bar->actions()) {
            add(menu->text());
        }
    }
    for (const QAbstractButton* button : step.findChildren<QAbstractButton*>()) {
        add(button->text());
    }
    for (const QLabel* label : step.findChildren<QLabel*>()) {
        // A letter in a label moves the focus to its buddy. Without a buddy it leads nowhere and
        // cannot clash.
        if (label->buddy() != nullptr) {
            add(label->text());
        }
    }
    return shortcuts;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data first fills the table
// whose rows the slot of the same name is run with. The class holds no fields: a test that needs a
// wizard or a folder builds its own, so a language set in one test is not carried into the next
// through this object.
class InterfaceTextsTest : public QObject {
    Q_OBJECT
private slots:
    void choosesLanguageFileBySetting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("chosen");
        // An empty setting stands for no choice made; without a locale that gives English.
        QTest::newRow("missing") << ""
                                 << "EnglishA.dat";
        // Names are matched without regard to case, but the answer keeps the spelling of the
        // setting. The file must then be found under that spelling, which
        // frenchFileIsFoundByTheNameAsStored checks.
        QTest::newRow("french as written") << "frencha.DAT"
                                           << "frencha.DAT";
        QTest::newRow("german") << "GermanA.dat"
                                << "GermanA.dat";
        QTest::newRow("dutch upper case") << "DUTCHA.DAT"
                                          << "DUTCHA.DAT";
        QTest::newRow("another language") << "Spanish.dat"
                                          << "EnglishA.dat";
        // The whole setting must be one of the known names. Ending in one is not enough, so a
        // setting cannot lead out of the folder of language files.
        QTest::newRow("path, not a name") << "../FrenchA.dat"
                                          << "EnglishA.dat";
    }
    void choosesLanguageFileBySetting() {
        QFETCH(QString, setting);
        QFETCH(QString, chosen);
        QCOMPARE(QString::fromStdString(chooseLanguageFile(setting.toStdString())), chosen);
    }

    // The desktop's locale chooses only when nothing was chosen: a first run.
    void languageFollowsTheDesktopOnlyWithoutASetting_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        // Only the language part decides: "fr_CA.UTF-8" gives French whatever the country and the
        // character set, and "nl_BE" below does without a character set.
        QTest::newRow("first run, french desktop") << ""
                                                   << "fr_CA.UTF-8"
                                                   << "FrenchA.dat";
        QTest::newRow("first run, dutch desktop") << ""
                                                  << "nl_BE"
                                                  << "DutchA.dat";
        QTest::newRow("first run, other language") << ""
                                                   << "pt_BR.UTF-8"
                                                   << "EnglishA.dat";
        QTest::newRow("choice kept") << "GermanA.dat"
                                     << "fr_FR.UTF-8"
                                     << "GermanA.dat";
        // An unknown name still counts as a choice. It falls back to English, and the Dutch locale
        // is not asked.
        QTest::newRow("unknown choice") << "Spanish.dat"
                                        << "nl_NL"
                                        << "EnglishA.dat";
    }
    void languageFollowsTheDesktopOnlyWithoutASetting() {
        QFETCH(QString, setting);
        QFETCH(QString, locale);
        QFETCH(QString, chosen);
        QCOMPARE(
            QString::fromStdString(chooseLanguageFile(setting.toStdString(), locale.toStdString())),
            chosen);
    }

    void everyLanguageHasEveryCaption_data() {
        QTest::addColumn<QString>("file");
        for (std::string_view name : languageFileNames) {
            // newRow needs a terminated C string, which a string_view does not promise, hence the
            // copy into a std::string.
            QTest::newRow(std::string(name).c_str()) << QString::fromUtf8(name);
        }
    }
    void everyLanguageHasEveryCaption() {
        QFETCH(QString, file);
        test::WizardFixture wizard;
        wizard.setLanguage(file.toStdString());
        const std::string folder = wizard.installFolder.path().string();
        const bool isEnglish = file == QLatin1String("EnglishA.dat");
        QSet<QString> distinct;
        for (const InterfaceText& caption : allCaptions) {
            // A caption the file lacks would come back as the default; a marker default
            // shows that the file answered.
            const QString text = wizard.texts.text({caption.textId, "\x01missing"}, folder);
            // The escape \x01 ends before the 'm', which is not a hex digit, so the marker is one
            // control character followed by a word. No real caption would look like that.
            QVERIFY2(text != QLatin1String("\x01missing"),
                     qPrintable(QString::number(caption.textId)));
            if (isEnglish) {
                // The English file and the built-in defaults must say the same, so that a start
                // without the file looks no different from one in English.
                QCOMPARE(text, QString::fromUtf8(caption.defaultText));
            }
            distinct.insert(text);
        }
        for (int id : laterStepIds) {
            // These ids have no default text here to compare with, so only their presence in the
            // file is checked.
            QVERIFY(wizard.texts.text({id, "\x01missing"}, folder) != QLatin1String("\x01missing"));
        }
        // Two ids that answer with the same words would leave fewer entries in the set than there
        // are captions, 12 instead of 13 for a single pair. This catches a translation pasted
        // under the wrong id.
        QCOMPARE(distinct.size(), int(std::size(allCaptions)));
        // The padded column headers keep their leading blanks in every language.
        QVERIFY(wizard.texts.text(Text::propertiesHeader, folder).startsWith(QString(60, ' ')));
        QVERIFY(
            wizard.texts.text(Text::partitionDetailsHeader, folder).startsWith(QString(53, ' ')));
    }

    // Two captions of one step with the same letter: Alt and the letter reach neither.
    void everyStepHasDistinctShortcutLetters_data() {
        QTest::addColumn<QString>("file");
        for (std::string_view name : languageFileNames) {
            QTest::newRow(std::string(name).c_str()) << QString::fromUtf8(name);
        }
    }
    void everyStepHasDistinctShortcutLetters() {
        QFETCH(QString, file);
        test::WizardFixture wizard;
        wizard.addStandardDisks();
        wizard.setLanguage(file.toStdString());
        // Clashes are collected rather than failing on the first, so one run lists those of all
        // four steps for the language.
        QStringList clashes;
        int letters = 0;
        const auto check = [&](const QString& name, const QWidget& step) {
            const QMultiMap<QChar, QString> shortcuts = shortcutsOf(step);
            letters += int(shortcuts.size());
            // uniqueKeys gives a shared letter once, so a clash is reported in one line with all
            // its captions.
            for (const QChar letter : shortcuts.uniqueKeys()) {
                if (shortcuts.count(letter) > 1) {
                    clashes << name + QStringLiteral(": ") +
                                   QStringList(shortcuts.values(letter)).join(QStringLiteral(", "));
                }
            }
        };
        {
            // Each step lives in a block of its own and is destroyed before the next is built, so
            // only one exists at a time.
            FirstStep step(wizard.context);
            check(QStringLiteral("first step"), step);
        }
        wizard.state.wizardDepth = 1;
        {
            PartitionStep step(wizard.context);
            check(QStringLiteral("partition step"), step);
        }
        {
            SavingPathStep step(wizard.context);
            check(QStringLiteral("saving path step"), step);
        }
        chooseMode(wizard.job, RecoveryMode::RepairIncredimailFile);
        {
            RepairPathsStep step(wizard.context);
            check(QStringLiteral("repair paths step"), step);
        }
        // The total over the four steps must reach 16. Without this bound the test would also pass
        // if shortcutsOf found no captions at all, since there would be no clashes either.
        QVERIFY(letters >= 4 * 4); // every step has its menus, Next and more
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }

    void frenchFileIsFoundByTheNameAsStored() {
        test::WizardFixture wizard;
        // The setting differs in case from "FrenchA.dat", the spelling the other tests use. A file
        // that was not found would give the default text and not the French one.
        wizard.setLanguage("frencha.DAT");
        QCOMPARE(wizard.texts.text(Text::back, wizard.installFolder.path().string()),
                 QStringLiteral("&Précédent"));
    }

    void emptyOrMissingFileGivesDefaults() {
        test::WizardFixture wizard;
        // The two passes of the loop cover two failures: the German file exists but has no lines,
        // and the Dutch file is gone.
        test::writeWholeFile(wizard.installFolder / "GermanA.dat", "");
        const std::string folder = wizard.installFolder.path().string();
        for (const char* language : {"GermanA.dat", "DutchA.dat"}) {
            // The string_view compares the characters; == on two char pointers would compare
            // addresses.
            if (std::string_view(language) == "DutchA.dat") {
                std::filesystem::remove(wizard.installFolder / language);
            }
            wizard.setLanguage(language);
            for (const InterfaceText& caption : allCaptions) {
                QCOMPARE(wizard.texts.text(caption, folder),
                         QString::fromUtf8(caption.defaultText));
            }
        }
        // With a null library the folder no longer matters: the default comes back although other
        // language files still lie there.
        InterfaceTexts withoutLibrary(nullptr);
        QCOMPARE(withoutLibrary.text(Text::next, folder), QStringLiteral("Ne&xt"));
    }

    void languageFileLinesAreReadExactly_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("textId");
        // The dash keeps two outcomes apart: an id that is absent gives no value, while "3=" gives
        // a value that is empty.
        QTest::addColumn<QByteArray>("expected"); // "-" for no text
        QTest::newRow("plain") << QByteArray("1=One\n2=Two\n") << 2 << QByteArray("Two");
        QTest::newRow("blanks kept") << QByteArray("4=  Props  \n") << 4 << QByteArray("  Props  ");
        QTest::newRow("carriage return dropped")
            << QByteArray("5=Five\r\n") << 5 << QByteArray("Five");
        QTest::newRow("last line without end")
            << QByteArray("1=a\n8=Eight") << 8 << QByteArray("Eight");
        // The number up to the '=' is compared as a whole, so id 1 must not match the start of
        // "12=".
        QTest::newRow("longer number is another id")
            << QByteArray("12=Twelve\n") << 1 << QByteArray("-");
        QTest::newRow("comment ignored") << QByteArray("#1=no\n1=yes\n") << 1 << QByteArray("yes");
        // A line without digits before the '=' must not be read as id 0.
        QTest::newRow("no number") << QByteArray("=x\nx=y\n") << 0 << QByteArray("-");
        QTest::newRow("empty text") << QByteArray("3=\n") << 3 << QByteArray("");
        // The length is given because the data starts with a zero byte, where a C string would
        // end. The six bytes include the literal's own closing zero, and the 9 has no '=' after
        // it, so it is no entry.
        QTest::newRow("binary junk") << QByteArray("\0\xff=\n9", 6) << 9 << QByteArray("-");
    }
    void languageFileLinesAreReadExactly() {
        QFETCH(QByteArray, contents);
        QFETCH(int, textId);
        QFETCH(QByteArray, expected);
        const std::optional<std::string> text =
            textlib::findText(std::string_view(contents.constData(), contents.size()), textId);
        if (expected == "-") {
            QVERIFY(!text);
        } else {
            // QVERIFY leaves the function on failure, so the next line never dereferences an empty
            // optional.
            QVERIFY(text);
            QCOMPARE(QByteArray::fromStdString(*text), expected);
        }
    }

    void longTextIsCutToTheBuffer() {
        test::TempDir folder;
        const std::string longText(300, 'x');
        // Text 1 is longer than the buffer. Text 2 is 254 single bytes and one character of two
        // bytes, 256 in all, one more than fits beside the closing zero.
        test::writeWholeFile(folder / "EnglishA.dat",
                             "1=" + longText + "\n2=" + std::string(254, 'y') + "\xc3\xa9\n");
        const TextLibrary library = loadTextLibrary(KELVANE_TEXT_LIBRARY_DIR);
        QVERIFY(library.getMsg != nullptr);
        // The eight spare bytes, filled with '#', make a write past the size the library is meant
        // to use visible.
        std::array<char, getMsgBufferSize + 8> buffer;
        buffer.fill('#');
        const std::string path = (folder / "EnglishA.dat").string();
        QCOMPARE(library.getMsg(1, buffer.data(), path.c_str()), 1);
        QCOMPARE(std::strlen(buffer.data()), getMsgBufferSize - 1);
        QCOMPARE(buffer[getMsgBufferSize], '#'); // nothing written past the 256 bytes
        // A two-byte character that would not fit whole is left out, not cut in half.
        QCOMPARE(library.getMsg(2, buffer.data(), path.c_str()), 1);
        // 255 bytes are free for text. After the 254 letters one is left, too few for the two-byte
        // character, so the text ends at 254.
        QCOMPARE(std::strlen(buffer.data()), std::size_t(254));
        // Zero reports that there is no text, both for an id the file lacks and for a file that
        // does not exist.
        QCOMPARE(library.getMsg(7, buffer.data(), path.c_str()), 0);
        QCOMPARE(library.getMsg(1, buffer.data(), (folder / "none.dat").string().c_str()), 0);
    }

    void startWithoutTextLibraryEndsWithStatusZero() {
        test::TempDir folder;
        const std::filesystem::path wizard = folder / "kelvane-wizard";
        // The program is copied alone into an empty folder, so that it has no text library beside
        // it.
        std::filesystem::copy_file(KELVANE_WIZARD_PATH, wizard);
        // The library path of the test run is overridden, as it could otherwise lead the loader to
        // the library. The offscreen platform lets the program run without a display.
        const test::ProgramResult result =
            test::runProgram(wizard, {"--registry", (folder / "registry.sqlite").string()},
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"LD_LIBRARY_PATH", ""}});
        QCOMPARE(result.exitStatus, 0);
        // The program must end quietly as well: status zero and nothing on the error output.
        QVERIFY(result.err.empty());
        // Nothing was set up: the program ended before it opened anything.
        QVERIFY(!std::filesystem::exists(folder / "registry.sqlite"));
    }
};

QTEST_MAIN(InterfaceTextsTest)
#include "InterfaceTextsTest.moc"
