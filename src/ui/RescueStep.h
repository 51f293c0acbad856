// The last step of finding everything: the job's details, then the rescue over the disk's file
// systems and sectors, run by one worker thread that shows its phase and progress here. Stop
// pauses the worker at its next checkpoint and asks, as on the search step. At the end the
// step turns into a summary of what was kept (whole, damaged, found again, per source) and
// where the files for mail programs are, with the results folder and the report a click away.
// Close ends the chain: the wizard goes back to its first step.
#pragma once

#include "job/RunControl.h"
#include "rescue/Rescue.h"
#include "ui/CommonCommands.h"
#include "ui/WizardContext.h"

#include <QDialog>
#include <QString>
#include <array>
#include <optional>
#include <thread>

class QLabel;
class QPushButton;

namespace kelvane {
struct MailProgramFiles;
}

namespace kelvane::controls {
class PercentProgressBar;
class RoundedGroupBox;
} // namespace kelvane::controls

namespace kelvane::ui {

class RescueStep : public QDialog, private RescueObserver {
    Q_OBJECT
public:
    explicit RescueStep(WizardContext& context, QWidget* parent = nullptr);
    ~RescueStep() override;

    // The Stop command (the button and Enter while the rescue runs).
    void runStop();
    // The summary's commands.
    void openResultsFolder();
    void runClose();

    bool isRunning() const { return workerRunning; }
    QLabel* phaseLabel() const { return phaseText; }
    QLabel* wholeLabel() const { return wholeText; }
    QLabel* damagedLabel() const { return damagedText; }
    QLabel* summaryLabel() const { return summaryText; }
    controls::RoundedGroupBox* statusBox() const { return statusGroup; }
    controls::PercentProgressBar* progressBar() const { return bar; }
    QPushButton* stopButton() const { return stop; }
    QPushButton* openFolderButton() const { return openFolderCommand; }
    QPushButton* reportButton() const { return reportCommand; }
    QPushButton* closeButton() const { return closeCommand; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void openStep();
    void startWorker();
    void rescueEnded(const std::optional<RescueResult>& result);
    void showSummary(const RescueResult& result, const MailProgramFiles& files);
    QString summaryOf(const RescueResult& result, const MailProgramFiles& files);

    // RescueObserver, called by the worker; shown on the user-interface thread.
    void progress(RescuePhase phase, int percent) override;

    WizardContext& context;
    CommonCommands commands;
    QLabel* sidePicture = nullptr;
    QLabel* diskText = nullptr;
    QLabel* partitionText = nullptr;
    QLabel* modeText = nullptr;
    QLabel* phaseText = nullptr;
    QLabel* wholeText = nullptr;
    QLabel* damagedText = nullptr;
    controls::RoundedGroupBox* statusGroup = nullptr;
    controls::PercentProgressBar* bar = nullptr;
    controls::RoundedGroupBox* summaryGroup = nullptr;
    QLabel* summaryText = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* openFolderCommand = nullptr;
    QPushButton* reportCommand = nullptr;
    QPushButton* closeCommand = nullptr;

    std::array<QString, static_cast<std::size_t>(RescuePhase::Done) + 1> phaseCaptions;

    RunControl control;
    std::thread worker;
    bool workerRunning = false;
    bool stoppedByUser = false;
    bool ended = false;
};

} // namespace kelvane::ui
