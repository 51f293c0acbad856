/*
 * Lays out the shared top of a step in dialog units, which must come first because the window size
 * and each rectangle derive from them. The side picture is returned without an image, for the
 * caller to fill.
 */
#include "ui/ProgressStepTop.h"

#include "controls/RoundedGroupBox.h"
#include "ui/Artwork.h"
#include "ui/ScreenFit.h"
#include "ui/StepFrame.h"

#include <QDialog>
#include <QLabel>

namespace kelvane::ui {

ProgressStepTop buildProgressStepTop(QDialog& step) {
    const DialogUnits units = fitFontToScreen(step, QSize(stepWidthUnits, stepHeightUnits));
    // With CustomizeWindowHint only the listed parts appear, so there is no close button.
    step.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    step.setWindowIcon(artwork::applicationIcon());
    step.setFixedSize(units.size(stepWidthUnits, stepHeightUnits));

    auto* sidePicture = new QLabel(&step);
    sidePicture->setGeometry(units.rect(0, 2, 215, 44));
    sidePicture->setScaledContents(true);
    auto* banner = new QLabel(&step);
    const QRect bannerRect = units.rect(215, 2, 260, 44);
    banner->setGeometry(bannerRect);
    // The pixel ratio is passed along for screens with scaled pixels.
    banner->setPixmap(artwork::banner(bannerRect.size(), banner->devicePixelRatioF()));

    auto* details = new controls::RoundedGroupBox(QString(), &step);
    details->setGeometry(units.rect(8, 52, 459, 98));
    return {units, sidePicture};
}

} // namespace kelvane::ui
