// The wizard's pictures, one set drawn as vector artwork (the SVG files beside this one, built
// into the program): the icons of the buttons, menus, tree and lists, the application icon,
// the banner, and the side pictures that the artwork tool saves into the install folder. Icons
// carry sizes for ordinary and double-density screens; the banner is drawn at the size and
// density it is shown at. The banner and the side pictures share one band, so that side by
// side they meet without a seam.
#pragma once

#include "ui/TextIds.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvane::ui::artwork {

QIcon reportIcon();
QIcon helpIcon();
QIcon exitIcon();
QIcon nextIcon();
QIcon backIcon();
QIcon applicationIcon();
QIcon computerIcon(); // the tree's root
QIcon diskIcon();     // disks and partitions in the tree
QIcon rowIcon();      // each row of a properties list

// The picture a menu command shows beside its text; null for commands without one.
QIcon menuPicture(int commandId);

// The banner at `size` logical pixels for a screen of `pixelRatio` device pixels to one.
QPixmap banner(const QSize& size, qreal pixelRatio = 1.0);

// The side pictures of the steps, by file name ("Step1.bmp" ...).
QStringList sidePictureNames();
// The side picture `name` with its caption: `caption`, or its English one when that is empty.
QImage sidePicture(const QString& name, const QSize& size, const QString& caption = {});
// Which of our texts a side picture's caption is.
std::optional<InterfaceText> sidePictureCaption(const QString& name);
// The name of the same picture for double-density screens ("Step1@2x.bmp").
QString doubleDensityName(const QString& name);

} // namespace kelvane::ui::artwork
