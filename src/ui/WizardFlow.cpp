#include "ui/WizardFlow.h"

#include "job/RecoveryMode.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

namespace kelvane::ui {

void WizardFlow::openAfterFirstStep(QWidget* firstStep) {
    if (isRawMode(context.job.mode)) {
        PartitionStep step(context, firstStep);
        step.exec();
        return;
    }
    RepairPathsStep step(context, firstStep);
    step.exec();
}

void WizardFlow::openResults(QWidget* repairPathsStep) {
    ResultsDialog dialog(context, repairPathsStep);
    dialog.exec();
}

void WizardFlow::openAfterPartitionStep(QWidget* partitionStep) {
    SavingPathStep step(context, partitionStep);
    step.exec();
}

void WizardFlow::openAfterSavingPathStep(QWidget* savingPathStep) {
    SearchStep step(context, savingPathStep);
    step.exec();
}

} // namespace kelvane::ui
