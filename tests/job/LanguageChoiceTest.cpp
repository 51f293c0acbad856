// Which language file a desktop locale asks for, as a first run picks it.
#include "job/LanguageChoice.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// What stands before the first '_', '.' or '@' decides, whatever its case: "FR_ca.utf8" gives "FR"
// and so the French file. That part has to match whole, so "french", "d" and "dey_XX" fall back to
// English, just as the empty locale does.
TEST(LanguageChoice, localeNamesItsLanguageAndAnyOtherIsEnglish) {
    const std::vector<std::pair<std::string_view, std::string_view>> rows = {
        {"fr_FR.UTF-8", "FrenchA.dat"},  {"fr_BE", "FrenchA.dat"},
        {"fr", "FrenchA.dat"},           {"FR_ca.utf8", "FrenchA.dat"},
        {"nl_NL@euro", "DutchA.dat"},    {"nl.UTF-8", "DutchA.dat"},
        {"de_AT.UTF-8", "GermanA.dat"},  {"de@euro", "GermanA.dat"},
        {"en_GB.UTF-8", "EnglishA.dat"}, {"es_ES.UTF-8", "EnglishA.dat"},
        {"C", "EnglishA.dat"},           {"C.UTF-8", "EnglishA.dat"},
        {"POSIX", "EnglishA.dat"},       {"", "EnglishA.dat"},
        {"french", "EnglishA.dat"},      {"d", "EnglishA.dat"},
        {"dey_XX", "EnglishA.dat"},
    };
    for (const auto& [locale, file] : rows) {
        EXPECT_EQ(languageFileForLocale(locale), file) << locale;
    }
}

// Only the case of the letters may differ. A folder in front, a missing extension or one trailing
// space makes the name unknown.
TEST(LanguageChoice, theFourFilesAreKnownWhateverTheirCase) {
    for (std::string_view name : {"EnglishA.dat", "frencha.DAT", "DUTCHA.DAT", "GermanA.dat"}) {
        EXPECT_TRUE(isLanguageFileName(name)) << name;
    }
    for (std::string_view name : {"", "Spanish.dat", "../FrenchA.dat", "FrenchA", "FrenchA.dat "}) {
        EXPECT_FALSE(isLanguageFileName(name)) << name;
    }
}

} // namespace
} // namespace kelvane
