// The order of the steps, in one place. A step that moves forward asks the flow to open the
// step that follows it; the flow opens it modally and returns when it has closed.
//   raw modes:    first step -> partition step -> saving path step -> search
//   everything:   first step -> partition step -> saving path step -> rescue and its summary
//   repair modes: first step -> repair paths step -> results
#pragma once

#include "ui/WizardContext.h"

class QWidget;

namespace kelvane::ui {

class WizardFlow {
public:
    explicit WizardFlow(WizardContext& context);

    // The step after the first one, by the job's mode.
    void openAfterFirstStep(QWidget* firstStep);
    // The step after the partition step: the saving path.
    void openAfterPartitionStep(QWidget* partitionStep);
    // The step after the saving path step: the search, which ends the program unless the
    // user goes back after its end; or, finding everything, the rescue.
    void openAfterSavingPathStep(QWidget* savingPathStep);
    // The results dialog of the repair modes, after the repair paths step.
    void openResults(QWidget* repairPathsStep);

private:
    WizardContext& context;
};

} // namespace kelvane::ui
