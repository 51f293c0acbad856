// Draws the side pictures of the steps into a folder (the staged resources at build time).
#include "ui/Artwork.h"
#include "ui/DialogUnits.h"

#include <QDir>
#include <QGuiApplication>
#include <iostream>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kelvane-artwork FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QSize size = kelvane::ui::DialogUnits(QGuiApplication::font()).size(214, 44);
    for (const QString& name : kelvane::ui::artwork::sidePictureNames()) {
        if (!kelvane::ui::artwork::sidePicture(name, size).save(folder.filePath(name), "BMP")) {
            std::cerr << "cannot write " << folder.filePath(name).toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}
