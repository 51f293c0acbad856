// Draws the side pictures of the steps into a folder (the staged resources at build time), at
// the size of the default font's dialog units and at twice that for double-density screens.
#include "ui/Artwork.h"
#include "ui/DialogUnits.h"

#include <QDir>
#include <QGuiApplication>
#include <iostream>
#include <utility>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: kelvane-artwork FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    using namespace kelvane::ui;
    const QSize size = DialogUnits(QGuiApplication::font()).size(215, 44);
    for (const QString& name : artwork::sidePictureNames()) {
        for (const auto& [file, pixels] :
             {std::pair{name, size}, std::pair{artwork::doubleDensityName(name), size * 2}}) {
            if (!artwork::sidePicture(name, pixels).save(folder.filePath(file), "BMP")) {
                std::cerr << "cannot write " << folder.filePath(file).toStdString() << '\n';
                return 1;
            }
        }
    }
    return 0;
}
