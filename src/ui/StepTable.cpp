/*
 * Holds one constant row for each framed step, which StepCommandFrame keeps by reference, so the
 * rows have to last as long as the program. The header must be included here: its extern
 * declarations give these const objects external linkage, which a const at namespace scope
 * otherwise lacks.
 */
#include "ui/StepTable.h"

namespace kelvane::ui::StepTable {

// The first step's Exit button asks as its menu does.
const StepTraits firstStep{.objectName = "firstStep",
                           .exitButtonBlanks = 47,
                           .closeBoxBlanks = 47,
                           .backPosition = -1,
                           .nextPosition = 3,
                           .reportPosition = 4,
                           .helpPosition = 5,
                           .exitPosition = 6};
// The exit question has 21 characters, so 42 blanks make 63 from the Exit button and 47 make 68
// from the close box.
const StepTraits partitionStep{.objectName = "partitionStep",
                               .exitButtonBlanks = 42,
                               .closeBoxBlanks = 47,
                               .backPosition = 3,
                               .nextPosition = 4,
                               .reportPosition = 5,
                               .helpPosition = 6,
                               .exitPosition = 7};
// The frame's commands start at 1 here, not 3.
const StepTraits savingPathStep{.objectName = "savingPathStep",
                                .exitButtonBlanks = 50,
                                .closeBoxBlanks = 50,
                                .backPosition = 1,
                                .nextPosition = 2,
                                .reportPosition = 3,
                                .helpPosition = 4,
                                .exitPosition = 5};
// Same positions as partitionStep; only the name and the Exit button's blanks differ.
const StepTraits repairPathsStep{.objectName = "repairPathsStep",
                                 .exitButtonBlanks = 43,
                                 .closeBoxBlanks = 47,
                                 .backPosition = 3,
                                 .nextPosition = 4,
                                 .reportPosition = 5,
                                 .helpPosition = 6,
                                 .exitPosition = 7};

} // namespace kelvane::ui::StepTable
