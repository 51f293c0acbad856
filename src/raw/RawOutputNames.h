// The names of the files a raw search writes into its output folder, numbered from 0.
#pragma once

#include <filesystem>
#include <string_view>

namespace kelvane {

// "<folder>/eml<n>.eml"
std::filesystem::path mailFilePath(std::string_view saveFolder, long long number);
// "<folder>/KVAddBook<n>.txt"
std::filesystem::path addressBookListingPath(std::string_view saveFolder, long long number);

} // namespace kelvane
