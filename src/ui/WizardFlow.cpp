#include "ui/WizardFlow.h"

#include "job/RecoveryMode.h"
#include "ui/PartitionStep.h"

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
    return announceMissingStep(QStringLiteral("file repair paths"));
}

WizardFlow::Outcome WizardFlow::openAfterPartitionStep(QWidget*) {
    return announceMissingStep(QStringLiteral("saving path"));
}

} // namespace kelvane::ui
