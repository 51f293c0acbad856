// The frame the steps share: the View Report, Help and Exit icon buttons at the top left, an
// etched line, the step's side picture and the banner, Back and Next at the bottom right, and
// the menu bar. Controls are placed in dialog units of the step's font, so a step of
// 475 x 300 units keeps the proportions it was laid out with at any font size.
#pragma once

#include "ui/DialogUnits.h"
#include "ui/StepMenu.h"

#include <QPixmap>
#include <QRect>
#include <QString>
#include <string>

class QDialog;
class QLabel;
class QWidget;

namespace kelvane::controls {
class HoverButton;
class IconButton;
} // namespace kelvane::controls

namespace kelvane::ui {

// The size of a step, in dialog units.
inline constexpr int stepWidthUnits = 475;
inline constexpr int stepHeightUnits = 300;

// A picture file of the install folder; an empty picture when it is missing. Its version for
// double-density screens ("Step1@2x.bmp") stands in when the place it is shown at holds more
// pixels across than the picture has, and that version is there.
QPixmap installPicture(const std::string& installFolder, const QString& fileName,
                       const QSize& shownPixels);
// The same for a picture shown in `shownIn`, at its size and density.
QPixmap installPicture(const std::string& installFolder, const QString& fileName,
                       const QWidget& shownIn);

class StepFrame {
public:
    enum class Buttons { NextOnly, BackAndNext };
    StepFrame(QDialog& dialog, StepMenu::Kind menuKind, Buttons buttons);

    // Where the step's own controls go, placed with units().
    QWidget* body() const { return area; }
    // The dialog units of the step's font.
    const DialogUnits& units() const { return dialogUnits; }

    // Reads the picture file from the install folder; a missing file leaves it empty.
    void showSidePicture(const std::string& installFolder, const QString& fileName);
    // Widens Back and Next leftwards, keeping their right edges, until their captions fit:
    // called after a step has set the captions of its language.
    void fitButtons();
    // The file asked for last, whether or not it could be read.
    const QString& sidePictureName() const { return shownPicture; }

    controls::IconButton* reportButton = nullptr;
    controls::IconButton* helpButton = nullptr;
    controls::IconButton* exitButton = nullptr;
    controls::HoverButton* backButton = nullptr; // absent on the first step
    controls::HoverButton* nextButton = nullptr;
    QLabel* sidePicture = nullptr;
    QLabel* banner = nullptr;
    StepMenu* menu = nullptr;

private:
    DialogUnits dialogUnits;
    QWidget* area = nullptr;
    QString shownPicture;
};

} // namespace kelvane::ui
