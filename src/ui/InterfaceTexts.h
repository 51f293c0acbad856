// The captions in the chosen language: the interface-text library is loaded once, from the
// program's own folder or the helper folder, and asked for each caption while a step opens; a
// caption it cannot give falls back to its English default.
#pragma once

#include "job/LanguageChoice.h"
#include "tools/textlib/GetMsg.h"
#include "ui/TextIds.h"

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::ui {

inline constexpr std::string_view textLibraryFileName = "RAVidivIzaD.so";

// The "LngFile" setting as stored when it names one of the four files without regard to
// case; when nothing is stored (a first run), the file of the desktop's `locale`; "EnglishA.dat"
// otherwise.
std::string chooseLanguageFile(std::string_view setting, std::string_view locale = {});

// The folder of the installed side pictures drawn with a language's captions: "FrenchA" for
// "frencha.DAT"; empty for English and for a file that is none of ours.
std::string picturesFolderOf(std::string_view languageFile);

// Loads the library: from the first of `folders` that holds it, else by the system's library
// search. The library stays loaded for the rest of the run. Nothing when it cannot be loaded;
// a library without the entry point loads but gives no texts.
struct TextLibrary {
    bool loaded = false;
    GetMsgFunction getMsg = nullptr;
    std::string loadedFrom; // the file, or the bare name the system's search found
};
TextLibrary loadTextLibrary(const std::vector<std::filesystem::path>& folders);
inline TextLibrary loadTextLibrary(const std::filesystem::path& folder) {
    return loadTextLibrary(std::vector<std::filesystem::path>{folder});
}

class InterfaceTexts {
public:
    explicit InterfaceTexts(GetMsgFunction getMsg = nullptr) : getMsg(getMsg) {}

    void setLanguageFile(std::string name) { language = std::move(name); }
    const std::string& languageFile() const { return language; }

    // The caption from the language file in `installFolder`, or its default.
    QString text(const InterfaceText& caption, const std::string& installFolder) const;
    // A text the engine gives in English (a status, a column's header, a message), in the
    // language: the one of our texts it is, with what fills its "%1"; as it is when it is
    // none of them.
    QString translated(const QString& english, const std::string& installFolder) const;
    // A properties row "Label : value", its label (and a value that is one of our texts) in
    // the language.
    QString translatedRow(const QString& row, const std::string& installFolder) const;

private:
    GetMsgFunction getMsg;
    std::string language = "EnglishA.dat";
};

} // namespace kelvane::ui
