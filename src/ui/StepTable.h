// What sets the four framed steps apart, as data: the blanks each way of asking the exit
// question ends in, and where the frame's commands sit in the step's own focus numbering.
// Everything else about the frame (help key, menu, close box, the exit question and the wait
// while a question is open) is the same on every step and lives in StepCommandFrame.
#pragma once

namespace kelvane::ui {

struct StepTraits {
    const char* objectName;
    // "Do you want to exit ?" followed by this many blanks, by the control that asks.
    int exitButtonBlanks;
    int closeBoxBlanks;
    // Focus positions of the frame's commands; -1 where the step has none.
    int backPosition;
    int nextPosition;
    int reportPosition;
    int helpPosition;
    int exitPosition;
};

namespace StepTable {
extern const StepTraits firstStep;
extern const StepTraits partitionStep;
extern const StepTraits savingPathStep;
extern const StepTraits repairPathsStep;
} // namespace StepTable

} // namespace kelvane::ui
