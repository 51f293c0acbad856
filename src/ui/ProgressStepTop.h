// The top of the steps that show a run as it goes (the search step and the rescue step): the
// step's window flags, its size from the font, the side picture, the banner, and the frame
// of the run's details below them.
#pragma once

#include "ui/DialogUnits.h"

class QDialog;
class QLabel;

namespace kelvane::ui {

struct ProgressStepTop {
    DialogUnits units;
    QLabel* sidePicture = nullptr;
};

ProgressStepTop buildProgressStepTop(QDialog& step);

} // namespace kelvane::ui
