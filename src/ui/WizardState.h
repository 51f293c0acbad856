// The keyboard and flow state every step reads and writes: which command has the focus in
// the step's own numbering, how deep the chain of steps is, and whether Shift is down.
// `promptOpen` lives in the RecoveryJob, beside the other values the workers see.
#pragma once

namespace kelvane::ui {

struct WizardState {
    int focusPosition = 0;
    // 0 while the first step is in front, 1 for the partition and repair paths steps, above 1
    // while the saving path step or the search runs.
    int wizardDepth = 0;
    bool shiftHeld = false;
    bool windowMinimised = false; // first step only
    // The last step of a chain was closed for good: each step before it closes as well, back
    // to the first step, which clears it.
    bool chainEnded = false;
};

} // namespace kelvane::ui
