// A text without the blanks and tabs at either end.
#pragma once

#include <string_view>

namespace kelvane {

inline std::string_view trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace kelvane
