/*
 * Looks the locale up in the environment; a variable set to an empty string falls through to the
 * next.
 */
#include "platform/DesktopLocale.h"

#include <cstdlib>

namespace kelvane {

std::string desktopMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace kelvane
