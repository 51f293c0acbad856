/*
 * Sets the application's name, desktop entry and icon; the application object must exist first, as
 * the icon holds pixmaps.
 */
#include "ui/ApplicationIdentity.h"

#include "ui/Artwork.h"

#include <QApplication>

namespace kelvane::ui {

void introduceApplication() {
    QApplication::setApplicationName(QString::fromUtf8(applicationName));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopFileName));
    QApplication::setWindowIcon(artwork::applicationIcon());
}

} // namespace kelvane::ui
