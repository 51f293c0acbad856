// Where a call's failure is told: the caller's text, when it asked for one.
#pragma once

#include <string>
#include <utility>

namespace kelvane {

inline void setFailure(std::string* failure, std::string text) {
    if (failure != nullptr) {
        *failure = std::move(text);
    }
}

} // namespace kelvane
