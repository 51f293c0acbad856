#include "ui/WizardFlow.h"

#include "job/RecoveryMode.h"
#include "ui/ModalRun.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/RescueStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

#include <QGuiApplication>

namespace kelvane::ui {

namespace {

// The user sees one window whose page changes: the next step opens where the one before it
// stands, and the one before comes back where the last one was left. Placed by the windows'
// own areas, not their frames: a window not shown yet has no frame to measure, and a frame
// position given to it would be taken for its area's and move it by the title bar each time.
void placeLike(QWidget& window, const QWidget& model) {
    window.adjustSize();
    window.setGeometry(QRect(model.geometry().topLeft(), window.size()));
}

template <typename Step> void openInPlace(Step& step, QWidget* previous) {
    if (previous != nullptr) {
        placeLike(step, *previous);
    }
    runModal(step);
    if (previous != nullptr) {
        placeLike(*previous, step);
    }
}

} // namespace

WizardFlow::WizardFlow(WizardContext& context) : context(context) {
    context.flow = this;
    // A step hides itself while the next one is in front, so closing that one leaves no
    // window on the screen for a moment: that must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void WizardFlow::openAfterFirstStep(QWidget* firstStep) {
    if (isRawMode(context.job.mode)) {
        PartitionStep step(context, firstStep);
        openInPlace(step, firstStep);
        return;
    }
    RepairPathsStep step(context, firstStep);
    openInPlace(step, firstStep);
}

void WizardFlow::openResults(QWidget* repairPathsStep) {
    ResultsDialog dialog(context, repairPathsStep);
    openInPlace(dialog, repairPathsStep);
}

void WizardFlow::openAfterPartitionStep(QWidget* partitionStep) {
    SavingPathStep step(context, partitionStep);
    openInPlace(step, partitionStep);
}

void WizardFlow::openAfterSavingPathStep(QWidget* savingPathStep) {
    if (context.job.mode == RecoveryMode::FindEverything) {
        RescueStep step(context, savingPathStep);
        openInPlace(step, savingPathStep);
        return;
    }
    SearchStep step(context, savingPathStep);
    openInPlace(step, savingPathStep);
}

} // namespace kelvane::ui
