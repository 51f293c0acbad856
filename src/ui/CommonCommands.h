// The commands every step offers: the newest report, the help document, the maker's web page,
// the telephone numbers, the about box, and leaving the program.
#pragma once

#include "ui/WizardContext.h"

#include <QString>
#include <functional>

class QWidget;

namespace kelvane::ui {

inline constexpr const char* helpDocumentName = "Kelvane for Incredimail.html";
inline constexpr const char* helpWindowTitle = "Help - Kelvane for Incredimail";
// The product value that holds the maker's web page, and the page used when it is not set.
inline constexpr std::string_view onlineAddressValue = "OnlineAddress";
inline constexpr const char* defaultOnlineAddress = "https://www.kelvane.example/incredimail";
// PATH is extended for the help only while it fits into this many characters.
inline constexpr qsizetype pathLimit = 2048;

// "Do you want to exit ?" followed by the number of blanks the asking control uses.
QString exitQuestion(int trailingBlanks);
inline constexpr int menuExitBlanks = 47;

// True when the report file named by "RPTFile" exists, whatever its size.
bool reportFileExists(SettingsStore& settings);

class CommonCommands {
public:
    explicit CommonCommands(WizardContext& context) : context(context) {}

    // Opens the newest report in the text viewer (even with no report: the menu command is
    // never disabled).
    void viewReport();
    // False when the help window was already open and nothing was done.
    bool showHelp();
    void showOnline();
    void showTelephonic(QWidget* parent);
    void showAbout(QWidget* parent);
    // Asks the exit question unless a prompt is open; Yes ends the process. Returns after No
    // (true) or at once while another prompt is open (false). `whileAsking` is told when the
    // question opens (true) and closes (false), for the controls that wait meanwhile.
    bool confirmExit(int trailingBlanks = menuExitBlanks,
                     const std::function<void(bool asking)>& whileAsking = {});
    // Asks the exit question with the asking control's blanks; true for Yes. The caller has
    // set promptOpen.
    bool askExit(int trailingBlanks);
    // Ends the process with status 0; should that fail, the caller goes on as after No.
    void terminateSelf();
    // Nothing on the system could open the file or page: a message names it in full, so
    // that the user can open it by hand.
    void tellCannotOpen(const QString& pathOrAddress);
    // Shows a run's results folder in the desktop's file manager; where none can, a message
    // names the folder in full.
    void openResultsFolder(const QString& folder);

    // Runs the command of a menu id common to every step; false for any other id.
    bool runMenuCommand(int commandId, QWidget* parent);

private:
    WizardContext& context;
};

// The registered owner and organisation, on two lines, from the registry key the platform
// keeps them under; missing values give empty lines.
QString registeredOwnerText(SettingsStore& settings, PlatformKind platformKind);

} // namespace kelvane::ui
