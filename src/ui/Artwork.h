// The wizard's pictures, drawn by code: the small icons of the buttons, menus, tree and list,
// the banner, and the side pictures that the artwork tool saves into the install folder.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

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

QPixmap banner(const QSize& size);

// The side pictures of the steps, by file name ("Step1.bmp" ...).
QStringList sidePictureNames();
QImage sidePicture(const QString& name, const QSize& size);

} // namespace kelvane::ui::artwork
