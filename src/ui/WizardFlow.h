// The order of the steps, in one place. A step that moves forward asks the flow to open the
// step that follows it; the flow opens it modally and returns when it has closed.
//   raw modes:    first step -> partition step -> saving path step -> search
//   repair modes: first step -> repair paths step -> results
// Steps that this build does not have yet are announced, and the asking step stays.
#pragma once

#include "ui/WizardContext.h"

class QWidget;

namespace kelvane::ui {

inline constexpr const char* stepNotBuiltText =
    "The %1 step is not part of this version yet. The choices made so far are kept.";

class WizardFlow {
public:
    enum class Outcome { Returned, NotAvailable };

    explicit WizardFlow(WizardContext& context) : context(context) { context.flow = this; }

    // The step after the first one, by the job's mode.
    Outcome openAfterFirstStep(QWidget* firstStep);
    // The step after the partition step: the saving path.
    Outcome openAfterPartitionStep(QWidget* partitionStep);
    // The step after the saving path step: the search, which ends the program unless the
    // user goes back after its end.
    Outcome openAfterSavingPathStep(QWidget* savingPathStep);
    // The results dialog of the repair modes, after the repair paths step.
    Outcome openResults(QWidget* repairPathsStep);

private:
    Outcome announceMissingStep(const QString& stepName);

    WizardContext& context;
};

} // namespace kelvane::ui
