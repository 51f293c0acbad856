/*
 * Builds the fixed-size window that a step fills with its own controls, and loads the step's
 * picture from the install folder. The constructor first fits the dialog's font, then places
 * everything in the units taken from it. The step adds its controls to body(), sets its captions
 * and calls fitButtons(). showSidePicture() can be called again at any time to change the picture.
 */
#include "ui/StepFrame.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "ui/Artwork.h"
#include "ui/ScreenFit.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace kelvane::ui {

namespace {

constexpr int iconButtonWidthUnits = 16;
constexpr int iconButtonHeightUnits = 14;
constexpr int pictureTopUnits = 22;
constexpr int pictureHeightUnits = 44;
constexpr int bannerWidthUnits = 260;
// About 214 units: up to where the banner begins, so that the two meet.
constexpr int sidePictureWidthUnits = stepWidthUnits - bannerWidthUnits;

} // namespace

StepFrame::StepFrame(QDialog& dialog, StepMenu::Kind menuKind, Buttons buttons)
    : dialogUnits(fitFontToScreen(dialog, QSize(stepWidthUnits, stepHeightUnits), 1)) {
    // These flags replace the earlier ones. With CustomizeWindowHint just the listed buttons
    // appear, so there is no maximize button on a window that cannot grow.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    dialog.setWindowIcon(artwork::applicationIcon());
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    menu = new StepMenu(menuKind, &dialog);
    // The layout keeps the menu bar above its contents, so y = 0 in the area lies below the menu.
    layout->setMenuBar(menu);
    area = new QWidget(&dialog);
    area->setFixedSize(dialogUnits.size(stepWidthUnits, stepHeightUnits));
    layout->addWidget(area);
    // Holds the dialog at the size of menu bar plus area; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const auto iconButton = [this](int index, const QIcon& icon, const QString& tooltip) {
        auto* button = new controls::IconButton(icon, tooltip, area);
        // Left edges are 3, 19 and 35 units for indexes 0, 1 and 2, so the buttons touch.
        button->setGeometry(dialogUnits.rect(3 + index * iconButtonWidthUnits, 2,
                                             iconButtonWidthUnits, iconButtonHeightUnits));
        return button;
    };
    reportButton = iconButton(0, artwork::reportIcon(), QStringLiteral("View Report"));
    helpButton = iconButton(1, artwork::helpIcon(), QStringLiteral("Help"));
    exitButton = iconButton(2, artwork::exitIcon(), QStringLiteral("Exit"));

    auto* line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(dialogUnits.rect(0, 18, stepWidthUnits, 2));

    sidePicture = new QLabel(area);
    sidePicture->setGeometry(
        dialogUnits.rect(0, pictureTopUnits, sidePictureWidthUnits, pictureHeightUnits));
    // The label stretches the picture to its own size, so the ordinary and the double-density file
    // fill the same place.
    sidePicture->setScaledContents(true);
    banner = new QLabel(area);
    const QRect bannerRect = dialogUnits.rect(stepWidthUnits - bannerWidthUnits, pictureTopUnits,
                                              bannerWidthUnits, pictureHeightUnits);
    banner->setGeometry(bannerRect);
    banner->setPixmap(artwork::banner(bannerRect.size(), banner->devicePixelRatioF()));

    if (buttons == Buttons::BackAndNext) {
        backButton = new controls::HoverButton(QStringLiteral("&Back"), artwork::backIcon(), area);
        backButton->setGeometry(dialogUnits.rect(355, 281, 50, 14));
    }
    nextButton = new controls::HoverButton(QStringLiteral("Ne&xt"), artwork::nextIcon(), area);
    nextButton->setGeometry(dialogUnits.rect(412, 281, 50, 14));
}

void StepFrame::fitButtons() {
    const auto widen = [](controls::HoverButton* button, int right) {
        const int width = std::max(button->width(), button->fittingWidth());
        // right() is x + width - 1, hence the + 1: right edge 511 and width 60 give x = 452.
        button->setGeometry(right - width + 1, button->y(), width, button->height());
    };
    // Measured before anything moves. Next must widen first: if its x goes from 462 to 452 and the
    // gap is 8, Back's right edge moves from 454 to 444. Without Back the value is not used.
    const int gap = nextButton->x() - (backButton != nullptr ? backButton->geometry().right() : 0);
    widen(nextButton, nextButton->geometry().right());
    if (backButton != nullptr) {
        widen(backButton, nextButton->x() - gap);
    }
}

QPixmap installPicture(const std::string& installFolder, const QString& fileName,
                       const QSize& shownPixels) {
    QPixmap picture;
    if (installFolder.empty()) {
        return picture;
    }
    const auto load = [&](QPixmap& into, const QString& name) {
        const std::filesystem::path file =
            std::filesystem::path(installFolder) / name.toStdString();
        return into.load(QString::fromStdString(file.string()));
    };
    load(picture, fileName);
    QPixmap sharper;
    // Only widths are compared. If the sharper file does not load, the ordinary picture is
    // returned.
    if (!picture.isNull() && picture.width() < shownPixels.width() &&
        load(sharper, artwork::doubleDensityName(fileName))) {
        return sharper;
    }
    return picture;
}

QPixmap installPicture(const std::string& installFolder, const QString& fileName,
                       const QWidget& shownIn) {
    return installPicture(installFolder, fileName, shownIn.size() * shownIn.devicePixelRatioF());
}

void StepFrame::showSidePicture(const std::string& installFolder, const QString& fileName) {
    // Stored before loading, so sidePictureName() also answers for an unreadable file.
    shownPicture = fileName;
    sidePicture->setPixmap(installPicture(installFolder, fileName, *sidePicture));
}

} // namespace kelvane::ui
