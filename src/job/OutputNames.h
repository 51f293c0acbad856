// The names of the files the searches and repairs write into their output folder. Raw results
// and repaired mails are numbered from 0; a repaired mail's attachments go into a folder named
// like the mail without its extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane {

// "eml<n>": a mail's name without extension, and the name of its attachment folder.
std::string mailStem(std::uint64_t number);
// "<folder>/eml<n>.eml"
std::filesystem::path mailFilePath(const std::filesystem::path& folder, std::uint64_t number);
// "<folder>/KVAddBook<n>.txt": the contact listing of the n-th address book a raw search found.
std::filesystem::path addressBookListingPath(const std::filesystem::path& folder,
                                             std::uint64_t number);
// The contact listing of an address book repair.
inline constexpr std::string_view contactListingName = "KVAddBook.txt";

} // namespace kelvane
