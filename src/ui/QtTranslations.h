// Qt's own dialogs (message box buttons, the file chooser) in the language of the steps, from
// Qt's translation catalogues as the system installs them.
#pragma once

#include <string_view>

namespace kelvane::ui {

// The catalogue's language for one of our language files ("FrenchA.dat" -> "fr"); empty for
// English and for any other file.
std::string_view qtLanguageOf(std::string_view languageFile);

// Loads and installs Qt's catalogue for the language of `languageFile`, replacing one installed
// before. False when there is none to install (English, or the catalogue is not on the system).
bool installQtTranslations(std::string_view languageFile);

} // namespace kelvane::ui
