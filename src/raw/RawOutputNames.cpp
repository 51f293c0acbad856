#include "raw/RawOutputNames.h"

#include <string>

namespace kelvane {

// std::filesystem joins with exactly one separator whether or not the folder ends in one.
std::filesystem::path mailFilePath(std::string_view saveFolder, long long number) {
    return std::filesystem::path(saveFolder) / ("eml" + std::to_string(number) + ".eml");
}

std::filesystem::path addressBookListingPath(std::string_view saveFolder, long long number) {
    return std::filesystem::path(saveFolder) / ("KVAddBook" + std::to_string(number) + ".txt");
}

} // namespace kelvane
