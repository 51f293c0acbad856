#include "job/OutputNames.h"

namespace kelvane {

std::string mailStem(std::uint64_t number) {
    return "eml" + std::to_string(number);
}

// std::filesystem joins with exactly one separator whether or not the folder ends in one.
std::filesystem::path mailFilePath(const std::filesystem::path& folder, std::uint64_t number) {
    return folder / (mailStem(number) + ".eml");
}

std::filesystem::path addressBookListingPath(const std::filesystem::path& folder,
                                             std::uint64_t number) {
    return folder / ("KVAddBook" + std::to_string(number) + ".txt");
}

} // namespace kelvane
