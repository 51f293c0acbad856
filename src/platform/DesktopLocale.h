// The locale the desktop asks for messages in, from the environment as the C library reads it.
#pragma once

#include <string>

namespace kelvane {

// $LC_ALL, else $LC_MESSAGES, else $LANG: the first one set and not empty; empty when none is.
std::string desktopMessagesLocale();

} // namespace kelvane
