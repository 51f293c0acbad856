/*
 * Carries out the commands that menus and buttons share: report, help, web page, telephone box,
 * about box and exit. runMenuCommand maps a command id to one of the methods, which reach
 * settings, shell, prompts and texts through `context`. Where the shell can't open the report, the
 * web page or the results folder, the user gets a message; the help tries further ways instead.
 * The exit question is guarded by context.job.promptOpen, so that a second one isn't asked while
 * the first is open.
 */
#include "ui/CommonCommands.h"

#include "ui/AboutBox.h"
#include "ui/HelpViewer.h"
#include "ui/MenuCommands.h"
#include "ui/TelephonicBox.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <filesystem>

namespace kelvane::ui {

namespace {

// The help is open when a top-level window carries its title: our own viewer, or the
// desktop's browser, which shows the help document's title before its own name.
bool helpWindowIsOpen(ShellLauncher& shell) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Our own windows are checked first and the desktop is asked only when none matches. A hidden
    // window doesn't count as open.
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) {
                           return window->isVisible() &&
                                  window->windowTitle() == QLatin1String(helpWindowTitle);
                       }) ||
           shell.hasDesktopWindow(QString::fromUtf8(helpWindowTitle));
}

// Each use adds the install folder again, as long as PATH fits into its limit, so the help
// document is found by its bare name. An empty entry would stand for the current folder: no
// separator is left at the end, and an empty folder adds nothing.
void appendToPath(const std::string& folder) {
    const QByteArray path = qgetenv("PATH");
    if (folder.empty() || !qEnvironmentVariableIsSet("PATH") || path.size() >= pathLimit) {
        return;
    }
    const QByteArray separator(1, QDir::listSeparator().toLatin1());
    // Changes the environment of this process, which programs started from it later inherit.
    qputenv("PATH", path + separator + QByteArray::fromStdString(folder));
}

} // namespace

QString exitQuestion(int trailingBlanks) {
    return QStringLiteral("Do you want to exit ?") + QString(trailingBlanks, QLatin1Char(' '));
}

bool reportFileExists(SettingsStore& settings) {
    const std::string report = settings.readProductSetting(reportFileValue);
    std::error_code error;
    // A missing file, a folder or a failed check gives false; with the error argument
    // is_regular_file doesn't throw.
    return !report.empty() && std::filesystem::is_regular_file(report, error);
}

void CommonCommands::viewReport() {
    const QString report =
        QString::fromStdString(context.settings.readProductSetting(reportFileValue));
    if (!context.shell.openInTextViewer(report)) {
        tellCannotOpen(report);
    }
}

void CommonCommands::tellCannotOpen(const QString& pathOrAddress) {
    // An empty path would leave a hole in the message, so a dash stands in for it.
    const QString shown = pathOrAddress.isEmpty() ? QStringLiteral("-") : pathOrAddress;
    context.prompts.information(context.caption(), context.text(Text::cannotOpen).arg(shown));
}

void CommonCommands::openResultsFolder(const QString& folder) {
    if (!context.shell.openFolder(folder)) {
        context.prompts.information(context.caption(),
                                    context.text(Text::folderNotShown).arg(folder));
    }
}

// Returns false only when the help is already open. Otherwise it tries the bare document name,
// then the full path, then our own viewer, and returns true whichever of them was used.
bool CommonCommands::showHelp() {
    if (helpWindowIsOpen(context.shell)) {
        return false;
    }
    const std::string folder = context.folderHolding(helpDocumentName);
    // Must come before the bare name is opened, since that name is to be found through PATH.
    appendToPath(folder);
    const QString bareName = QString::fromUtf8(helpDocumentName);
    if (context.shell.openDocument(bareName)) {
        return true;
    }
    const QString inFolder =
        QString::fromStdString((std::filesystem::path(folder) / helpDocumentName).string());
    if (context.shell.openDocument(inFolder)) {
        return true;
    }
    // The last attempt is our own viewer, whatever it finds at that path.
    openHelpViewer(inFolder, QString::fromUtf8(helpWindowTitle));
    return true;
}

void CommonCommands::showOnline() {
    std::string address = context.settings.readProductSetting(onlineAddressValue);
    if (address.empty()) {
        address = defaultOnlineAddress;
    }
    if (!context.shell.openWebPage(QString::fromStdString(address))) {
        tellCannotOpen(QString::fromStdString(address));
    }
}

void CommonCommands::showTelephonic(QWidget* parent) {
    TelephonicBox box(parent);
    // Translated before exec, which returns only when the box is closed.
    context.translateWindow(box);
    box.exec();
}

void CommonCommands::showAbout(QWidget* parent) {
    AboutBox box(registeredOwnerText(context.settings, context.platformKind), parent);
    context.translateWindow(box);
    // With the box as context object the connection ends with it, so the captured `this` isn't
    // used after the box is gone. The result of showHelp doesn't matter here: if the help is
    // already open, F1 opens no second one.
    QObject::connect(&box, &AboutBox::helpRequested, &box, [this] { showHelp(); });
    box.exec();
}

bool CommonCommands::askExit(int trailingBlanks) {
    return context.prompts.askYesNo(context.caption(), exitQuestion(trailingBlanks));
}

// Returns false when a question is already open, and true once this one was answered, whatever the
// answer.
bool CommonCommands::confirmExit(int trailingBlanks,
                                 const std::function<void(bool asking)>& whileAsking) {
    if (context.job.promptOpen.load() == 1) {
        return false;
    }
    // Set before whileAsking and the prompt run, so that an exit request arriving while the
    // question is shown is turned away.
    context.job.promptOpen = 1;
    // An empty std::function throws when it is called, hence the test.
    if (whileAsking) {
        whileAsking(true);
    }
    if (askExit(trailingBlanks)) {
        terminateSelf();
    }
    // Reached after a No, or if terminateSelf returns. The caller's state and the flag are put
    // back, so that the question can be asked again.
    if (whileAsking) {
        whileAsking(false);
    }
    context.job.promptOpen = 0;
    return true;
}

void CommonCommands::terminateSelf() {
    context.processEnd.terminateSelf(0);
}

// The result says whether the id is known here, not whether the command succeeded: an exit
// answered with No still gives true. `parent` is used only for the two boxes.
bool CommonCommands::runMenuCommand(int commandId, QWidget* parent) {
    switch (commandId) {
    case MenuCommand::viewReport:
        viewReport();
        return true;
    case MenuCommand::exit:
        confirmExit();
        return true;
    case MenuCommand::online:
        showOnline();
        return true;
    case MenuCommand::telephonic:
        showTelephonic(parent);
        return true;
    case MenuCommand::contents:
        showHelp();
        return true;
    case MenuCommand::about:
        showAbout(parent);
        return true;
    default:
        return false;
    }
}

QString registeredOwnerText(SettingsStore& settings, PlatformKind platformKind) {
    // Any platform kind other than Win9x reads from registrationKeyNT.
    const std::string_view key =
        platformKind == PlatformKind::Win9x ? registrationKey9x : registrationKeyNT;
    const std::string owner =
        settings.readSetting(RootKey::LocalMachine, key, registeredOwnerValue);
    const std::string organisation =
        settings.readSetting(RootKey::LocalMachine, key, registeredOrganizationValue);
    // The line break is there even when one or both values are empty, so the organisation stays on
    // the second line.
    return QString::fromStdString(owner + "\r\n" + organisation);
}

} // namespace kelvane::ui
