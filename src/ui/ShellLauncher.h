// What the wizard asks of the desktop: open a document with the program that the desktop
// associates with it, a text file in the text viewer, a web page in the browser, a folder in
// the file manager, a folder chosen in the desktop's folder chooser, and one of our own
// programs started on its own.
// Nothing is waited for; each open says whether a program could be started for it, so that
// the wizard can name the file when nothing on the system can show it. Tests record the requests
// instead.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelvane::ui {

class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // A bare name is looked for the way a shell would: the current folder, then each folder
    // of PATH. True when the document was found and handed to the desktop.
    virtual bool openDocument(const QString& pathOrName) = 0;
    // False when no program could be started to show it.
    virtual bool openInTextViewer(const QString& file) = 0;
    virtual bool openWebPage(const QString& address) = 0;
    // Shows an existing folder in the desktop's file manager; false when it is no folder or
    // no program could be started for it.
    virtual bool openFolder(const QString& folder) = 0;
    // The folder the user picks in a chooser owned by `owner`, or an empty text when the
    // chooser is cancelled.
    virtual QString chooseFolder(QWidget* owner, const QString& title) = 0;
    // An existing file the user picks in a chooser owned by `owner`, hidden files shown, with
    // name filters such as "*.imh"; empty when cancelled.
    virtual QString chooseFile(QWidget* owner, const QStringList& nameFilters) = 0;
    // Starts `program` directly with `arguments` (never through a shell) and does not wait;
    // `environment` entries are added to the program's environment. False when it could not
    // be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              const QStringList& environment) = 0;
    // True when a window of another program on the desktop has a title that begins with
    // `titleStart` (the desktop's browser showing our help, say).
    virtual bool hasDesktopWindow(const QString& titleStart) = 0;
};

// Hands documents to xdg-open, started detached; nothing is waited for.
class DesktopShell final : public ShellLauncher {
public:
    bool openDocument(const QString& pathOrName) override;
    bool openInTextViewer(const QString& file) override;
    bool openWebPage(const QString& address) override;
    bool openFolder(const QString& folder) override;
    QString chooseFolder(QWidget* owner, const QString& title) override;
    QString chooseFile(QWidget* owner, const QStringList& nameFilters) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment) override;
    bool hasDesktopWindow(const QString& titleStart) override;
};

// Where a shell would find a document: the path itself when it has a folder part, else the
// current folder and then every folder of PATH. Empty when it is nowhere.
QString locateDocument(const QString& pathOrName);

} // namespace kelvane::ui
