/*
 * Prints an error to stderr as "caption: text" and flushes at once.
 */
#include "platform/MessageBox.h"

#include <iostream>

namespace kelvane {

void StderrMessageBox::showError(std::string_view caption, std::string_view text) {
    std::cerr << caption << ": " << text << '\n' << std::flush;
}

} // namespace kelvane
