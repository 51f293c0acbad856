#include "ui/WizardFlow.h"

#include "job/RecoveryMode.h"
#include "ui/PartitionStep.h"
#include "ui/RepairPathsStep.h"
#include "ui/ResultsDialog.h"
#include "ui/SavingPathStep.h"
#include "ui/SearchStep.h"

namespace kelvane::ui {

WizardFlow::Outcome WizardFlow::announceMissingStep(const QString& stepName) {
    context.prompts.information(context.caption(),
                                QString::fromUtf8(stepNotBuiltText).arg(stepName));
    return Outcome::NotAvailable;
}

WizardFlow::Outcome WizardFlow::openAfterFirstStep(QWidget* firstStep) {
    if (isRawMode(context.job.mode)) {
        PartitionStep step(context, firstStep);
        step.exec();
        return Outcome::Returned;
    }
    RepairPathsStep step(context, firstStep);
    step.exec();
    return Outcome::Returned;
}

WizardFlow::Outcome WizardFlow::openResults(QWidget* repairPathsStep) {
    ResultsDialog dialog(context, repairPathsStep);
    dialog.exec();
    return Outcome::Returned;
}

WizardFlow::Outcome WizardFlow::openAfterPartitionStep(QWidget* partitionStep) {
    SavingPathStep step(context, partitionStep);
    step.exec();
    return Outcome::Returned;
}

WizardFlow::Outcome WizardFlow::openAfterSavingPathStep(QWidget* savingPathStep) {
    SearchStep step(context, savingPathStep);
    step.exec();
    return Outcome::Returned;
}

} // namespace kelvane::ui
