/*
 * Hands documents, text files, web pages and folders to the desktop through xdg-open, shows the
 * folder and file choosers, and starts programs detached. A true result from an opening method
 * means that the opener process was started, not that anything appeared on the screen. A document
 * given by bare name is first turned into a path by locateDocument.
 */
#include "ui/DesktopWindows.h"
#include "ui/FileChooser.h"
#include "ui/ShellLauncher.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace kelvane::ui {

namespace {

bool startOpener(const QString& argument) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
}

} // namespace

QString locateDocument(const QString& pathOrName) {
    if (pathOrName.isEmpty()) {
        return {};
    }
    // A slash makes it a path, which is not searched for: "docs/a.html" is a file seen from the
    // working folder or the result is empty.
    if (pathOrName.contains(QLatin1Char('/'))) {
        return QFileInfo(pathOrName).isFile() ? pathOrName : QString();
    }
    // The working folder is tried before PATH, so a file there wins over one of the same name
    // further along.
    QStringList folders{QDir::currentPath()};
    folders += QProcessEnvironment::systemEnvironment()
                   .value(QStringLiteral("PATH"))
                   .split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), pathOrName);
        if (candidate.isFile()) {
            return candidate.absoluteFilePath();
        }
    }
    return {};
}

bool DesktopShell::openDocument(const QString& pathOrName) {
    const QString document = locateDocument(pathOrName);
    return !document.isEmpty() && startOpener(document);
}

bool DesktopShell::openInTextViewer(const QString& file) {
    return startOpener(file);
}

bool DesktopShell::openWebPage(const QString& address) {
    return startOpener(address);
}

bool DesktopShell::openFolder(const QString& folder) {
    return QFileInfo(folder).isDir() && startOpener(QFileInfo(folder).absoluteFilePath());
}

QString DesktopShell::chooseFolder(QWidget* owner, const QString& title) {
    return QFileDialog::getExistingDirectory(owner, title, QDir::homePath());
}

QString DesktopShell::chooseFile(QWidget* owner, const QStringList& nameFilters) {
    QFileDialog dialog(owner);
    prepareFileChooser(dialog, nameFilters);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst()
               : QString();
}

bool DesktopShell::startProgram(const QString& program, const QStringList& arguments,
                                const QStringList& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "A=b=c" sets A to "b=c"; an inherited variable of the same
        // name is replaced.
        variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(variables);
    return process.startDetached();
}

bool DesktopShell::hasDesktopWindow(const QString& titleStart) {
    return desktopHasWindowTitled(titleStart);
}

} // namespace kelvane::ui
