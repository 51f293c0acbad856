/*
 * Maps a language file to one of Qt's catalogues and keeps at most one catalogue installed. Each
 * install first removes the previous one, so a file without a match leaves Qt's built-in English
 * texts.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

namespace kelvane::ui {

namespace {

// File names are in lower case because qtLanguageOf lowers its argument before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> languages = {{
    {"frencha.dat", "fr"},
    {"dutcha.dat", "nl"},
    {"germana.dat", "de"},
}};

// Owns the installed translator. Qt keeps only a pointer to it, so it must live until
// removeTranslator.
std::unique_ptr<QTranslator>& installedCatalogue() {
    static std::unique_ptr<QTranslator> catalogue;
    return catalogue;
}

} // namespace

std::string_view qtLanguageOf(std::string_view languageFile) {
    std::string lower(languageFile);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [file, language] : languages) {
        if (lower == file) {
            return language;
        }
    }
    return {};
}

bool installQtTranslations(std::string_view languageFile) {
    std::unique_ptr<QTranslator>& installed = installedCatalogue();
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const std::string_view language = qtLanguageOf(languageFile);
    if (language.empty()) {
        return false;
    }
    auto catalogue = std::make_unique<QTranslator>();
    // "GermanA.dat" gives "de" and so the catalogue "qtbase_de".
    const QString name =
        QStringLiteral("qtbase_") +
        QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size()));
    if (!catalogue->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(catalogue.get());
    installed = std::move(catalogue);
    return true;
}

} // namespace kelvane::ui
