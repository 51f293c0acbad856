// The search step of the raw modes: the job's details, then the search itself, run by one
// worker thread that shows its progress here through the SearchView calls (each waits until
// the user-interface thread has shown it). Stop pauses the worker at its next checkpoint and
// asks; Yes stops it there, so no file is left half-written. However the search ends, the
// report is written, the relaunch helper is started and the program ends.
#pragma once

#include "job/RunControl.h"
#include "raw/SearchObserver.h"
#include "raw/SearchView.h"
#include "ui/CommonCommands.h"
#include "ui/WizardContext.h"

#include <QDialog>
#include <QStringList>
#include <thread>

class QLabel;
class QListWidget;
class QPushButton;

namespace kelvane::controls {
class HoverButton;
class PercentProgressBar;
class RoundedGroupBox;
} // namespace kelvane::controls

namespace kelvane::ui {

inline constexpr const char* stopSearchQuestion = "Do you want to stop this search ?        ";
inline constexpr const char* mailSearchCompleted =
    "Searching for Incredimail file is completed. View Report file for more information";
inline constexpr const char* addressBookSearchCompleted =
    "Searching for Incredimail Address Book is completed. View Report file for more information";
// The relaunch helper in the install folder and the one argument it is given.
inline constexpr const char* relaunchHelperName = "DivuvodUD";
inline constexpr const char* relaunchArgument = "@";

class SearchStep : public QDialog, private SearchView {
    Q_OBJECT
public:
    explicit SearchStep(WizardContext& context, QWidget* parent = nullptr);
    ~SearchStep() override;

    // The Stop command (the button and Enter).
    void runStop();

    QLabel* sectorLabel() const { return sectorText; }
    QLabel* countLabel() const { return countText; }
    controls::RoundedGroupBox* statusBox() const { return statusGroup; }
    QLabel* stopReasonLabel() const { return stopReason; }
    controls::PercentProgressBar* progressBar() const { return bar; }
    QPushButton* stopButton() const { return stop; }
    controls::HoverButton* backButton() const { return back; }
    QListWidget* foundOffsetList() const { return foundList; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void openStep();
    void startWorker();
    void searchEnded(const SearchResult& result);
    void relaunchAndEnd();

    // SearchView, called by the worker; each call runs on the user-interface thread.
    void setStatusText(std::string_view text) override;
    void setSectorText(std::string_view text) override;
    void setCountText(std::string_view text) override;
    void setProgress(int percent) override;
    std::size_t foundOffsetCount() const override;
    std::string foundOffsetAt(std::size_t index) const override;
    void insertFoundOffsetAtTop(std::string_view text) override;
    template <typename Show> void onInterfaceThread(Show show) const;

    WizardContext& context;
    CommonCommands commands;
    QLabel* sidePicture = nullptr;
    QLabel* diskText = nullptr;
    QLabel* partitionText = nullptr;
    QLabel* modeText = nullptr;
    QLabel* sectorText = nullptr;
    QLabel* countText = nullptr;
    controls::RoundedGroupBox* statusGroup = nullptr;
    controls::PercentProgressBar* bar = nullptr;
    QLabel* stopReason = nullptr;
    QListWidget* foundList = nullptr;
    QPushButton* stop = nullptr;
    controls::HoverButton* back = nullptr;

    RunControl control;
    std::thread worker;
    bool workerRunning = false;
    bool stoppedByUser = false;
};

} // namespace kelvane::ui
