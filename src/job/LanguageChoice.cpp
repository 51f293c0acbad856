/*
 * Maps a desktop locale to an interface language file and checks whether a name is one of those
 * files. Both comparisons fold ASCII letters only, so the process locale has no effect.
 */
#include "job/LanguageChoice.h"

#include <algorithm>

namespace kelvane {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

struct LocaleLanguage {
    std::string_view languageCode; // ISO 639-1, as a locale name begins
    std::string_view file;
};
constexpr std::array<LocaleLanguage, 3> translatedLanguages = {{
    {"fr", "FrenchA.dat"},
    {"nl", "DutchA.dat"},
    {"de", "GermanA.dat"},
}};

} // namespace

// "nl_NL@euro" is cut at '_' to "nl" and gives DutchA.dat. Without a separator the whole name is
// compared, so "C" or an empty locale matches no code and gets the first file.
std::string_view languageFileForLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    for (const LocaleLanguage& known : translatedLanguages) {
        if (equalsIgnoringCase(language, known.languageCode)) {
            return known.file;
        }
    }
    return languageFileNames[0];
}

bool isLanguageFileName(std::string_view name) {
    return std::any_of(languageFileNames.begin(), languageFileNames.end(),
                       [name](std::string_view file) { return equalsIgnoringCase(name, file); });
}

} // namespace kelvane
