// The four language files of the interface texts, and which one a desktop locale asks for.
#pragma once

#include <array>
#include <string_view>

namespace kelvane {

// In the order a setting is compared with them; the first is the default.
inline constexpr std::array<std::string_view, 4> languageFileNames = {"EnglishA.dat", "FrenchA.dat",
                                                                      "DutchA.dat", "GermanA.dat"};

// The file of the locale's language ("fr_BE.UTF-8", "de", "nl_NL@euro"), English for any
// other language and for "C", "POSIX" or no locale at all.
std::string_view languageFileForLocale(std::string_view locale);

// True when `name` is one of the four files, without regard to case.
bool isLanguageFileName(std::string_view name);

} // namespace kelvane
