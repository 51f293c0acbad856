#include "ui/WizardFlow.h"

#include "raw/RecoveryMode.h"
#include "ui/PartitionStep.h"

namespace kelvane::ui {

WizardFlow::Outcome WizardFlow::announceMissingStep(const QString& stepName) {
    context.prompts.information(context.caption(),
                                QString::fromUtf8(stepNotBuiltText).arg(stepName));
    return Outcome::NotAvailable;
}

WizardFlow::Outcome WizardFlow::openAfterFirstStep(QWidget* firstStep) {
    if (RecoveryMode::isRaw(context.job.modeName)) {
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
