// What the wizard asks of the desktop: open a document with the program that the desktop
// associates with it, a text file in the text viewer, a web page in the browser. Every
// request is fire-and-forget except openDocument, whose failure leads the help command to its
// next attempt. Tests record the requests instead.
#pragma once

#include <QString>

namespace kelvane::ui {

class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // A bare name is looked for the way a shell would: the current folder, then each folder
    // of PATH. True when the document was found and handed to the desktop.
    virtual bool openDocument(const QString& pathOrName) = 0;
    virtual void openInTextViewer(const QString& file) = 0;
    virtual void openWebPage(const QString& address) = 0;
};

// Hands documents to xdg-open, started detached; nothing is waited for.
class DesktopShell final : public ShellLauncher {
public:
    bool openDocument(const QString& pathOrName) override;
    void openInTextViewer(const QString& file) override;
    void openWebPage(const QString& address) override;
};

// Where a shell would find a document: the path itself when it has a folder part, else the
// current folder and then every folder of PATH. Empty when it is nowhere.
QString locateDocument(const QString& pathOrName);

} // namespace kelvane::ui
