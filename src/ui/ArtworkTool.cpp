// Draws the side pictures of the steps into a folder (the staged resources at build time), at
// the size of the default font's dialog units and at twice that for double-density screens:
// with their English captions in the folder itself, and with each other language's captions,
// read from its language file, in a folder named after it ("FrenchA").
#include "tools/textlib/LanguageFile.h"
#include "ui/Artwork.h"
#include "ui/DialogUnits.h"
#include "ui/InterfaceTexts.h"

#include <QDir>
#include <QGuiApplication>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool drawAll(const QDir& folder, const std::string& languageText) {
    using namespace kelvane::ui;
    const QSize size = DialogUnits(QGuiApplication::font()).size(215, 44);
    for (const QString& name : artwork::sidePictureNames()) {
        QString caption;
        if (const auto text = artwork::sidePictureCaption(name); text && !languageText.empty()) {
            if (const auto found = kelvane::textlib::findText(languageText, text->textId)) {
                caption = QString::fromStdString(*found);
            }
        }
        for (const auto& [file, pixels] :
             {std::pair{name, size}, std::pair{artwork::doubleDensityName(name), size * 2}}) {
            if (!artwork::sidePicture(name, pixels, caption).save(folder.filePath(file), "BMP")) {
                std::cerr << "cannot write " << folder.filePath(file).toStdString() << '\n';
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: kelvane-artwork FOLDER LANGUAGE-FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::filesystem::path languages(argv[2]);
    if (!drawAll(folder, {})) {
        return 1;
    }
    for (const std::string_view language : kelvane::languageFileNames) {
        const std::string subfolder = kelvane::ui::picturesFolderOf(language);
        if (subfolder.empty()) {
            continue;
        }
        folder.mkpath(QString::fromStdString(subfolder));
        if (!drawAll(QDir(folder.filePath(QString::fromStdString(subfolder))),
                     fileText(languages / std::string(language)))) {
            return 1;
        }
    }
    return 0;
}
