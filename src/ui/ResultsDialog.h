// The results dialog of the repair modes: the repair worker lists what the chosen file holds
// (mails with their attachments, or contacts) into the list as it goes; afterwards the ticked
// mails are saved with their attachments by a save worker, one mail can be opened on its own,
// and the contact listing can be shown. The list displays the engine's items; the save takes
// the ticked rows by index. Workers reach the dialog only through RepairView calls, each of
// which waits until the user-interface thread has shown it.
#pragma once

#include "export/MailProgramFiles.h"
#include "job/RunControl.h"
#include "repair/ContactResults.h"
#include "repair/MailResults.h"
#include "repair/RepairView.h"
#include "repair/SaveMails.h"
#include "ui/CommonCommands.h"
#include "ui/WizardContext.h"

#include <QDialog>
#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvane::controls {
class PercentProgressBar;
}

namespace kelvane::ui {

inline constexpr const char* stopSearchingLabel = "&Stop Searching";
inline constexpr const char* saveDataLabel = "&Save Data";
inline constexpr const char* showDataLabel = "Show Data";
inline constexpr const char* showDataDoneLabel = "&Show Data";

class ResultsDialog : public QDialog, private RepairView {
    Q_OBJECT
public:
    explicit ResultsDialog(WizardContext& context, QWidget* parent = nullptr);
    ~ResultsDialog() override;

    void runMainButton();
    void runClose();
    // Opens the mail of `row` on its own (mail modes; a row without a sender does nothing).
    void showMail(int row);

    QTableWidget* list() const { return table; }
    QPushButton* mainButton() const { return main; }
    QPushButton* closeButton() const { return close; }
    QCheckBox* selectAllBox() const { return selectAll; }
    QLabel* statusLabel() const { return status; }
    controls::PercentProgressBar* progressBar() const { return bar; }
    bool isWorking() const { return repairRunning || saveRunning; }
    // The folder a mail opened on its own is written into: private to this dialog's user.
    QString previewFolder() const { return preview.path(); }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RepairEnd {
        bool stopped = false;
        QString problem;                  // a message to show before the completion message, if any
        MailProgramFiles forMailPrograms; // an address book's contacts as vCard and CSV
    };

    void buildControls();
    void startRepair();
    void repairEnded(const RepairEnd& end);
    void askStop();
    void startSave();
    void saveEnded(const SaveResult& result, const MailProgramFiles& forMailPrograms);
    // Where the files for mail programs went and how to import them; what could not be written.
    void tellMailProgramFiles(const MailProgramFiles& files);
    void stopWorkersAndWait();
    void fillRow(int row);
    void fitColumns();
    void message(const QString& text);
    // Hands `path` to the desktop; when nothing opens it, says where it is. `note` follows the
    // path in that message.
    void openOrSayWhere(const QString& path, const QString& note = {});

    // RepairView, called by the workers.
    void setStatusText(std::string_view text) override;
    void setProgress(int percent) override;
    void rowsInserted(std::size_t firstRow, std::size_t count) override;
    void rowChanged(std::size_t row) override;
    void rowRemoved(std::size_t row) override;
    template <typename Show> void onInterfaceThread(Show show);

    WizardContext& context;
    CommonCommands commands;
    bool contactsMode = false;
    QTableWidget* table = nullptr;
    QPushButton* main = nullptr;
    QPushButton* close = nullptr;
    QCheckBox* selectAll = nullptr;
    QLabel* status = nullptr;
    controls::PercentProgressBar* bar = nullptr;
    // The widest cell seen in each column, in pixels: the columns follow their content as the
    // rows arrive, each row measured once when it is filled.
    std::vector<int> contentWidths;

    MailResults mails;
    ContactResults contacts;
    std::filesystem::path messageFilePath; // set by the repair worker
    std::filesystem::path listingPath;     // the contact listing
    RunControl repairControl;
    RunControl saveControl;
    std::thread repairWorker;
    std::thread saveWorker;
    std::atomic<bool> repairRunning{false};
    std::atomic<bool> saveRunning{false};
    bool repairStopped = false;
    // Close waits for the workers' ends, which then say nothing more; the workers show nothing
    // more either, so none of them waits on the dialog meanwhile.
    std::atomic<bool> closing{false};
    QTemporaryDir preview;
};

} // namespace kelvane::ui
