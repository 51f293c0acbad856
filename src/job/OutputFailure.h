// An output that could not be created, written or committed: what ends a search or a copy,
// with the file and the system's reason.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane {

struct OutputFailure {
    std::filesystem::path path;
    std::string reason; // with the system's error text
};

} // namespace kelvane
