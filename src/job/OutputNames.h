// The names of the files the searches and repairs write into their output folder. Raw results
// and repaired mails are numbered from 0; a repaired mail's attachments go into a folder named
// like the mail without its extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// "eml<n>": a mail's name without extension, and the name of its attachment folder.
std::string mailStem(std::uint64_t number);
// "eml<n>.eml", and the same in `folder`
std::string mailFileName(std::uint64_t number);
std::filesystem::path mailFilePath(const std::filesystem::path& folder, std::uint64_t number);
// "KVAddBook<n>.txt": the contact listing of the n-th address book a raw search found; and the
// same in `folder`
std::string addressBookListingName(std::uint64_t number);
std::filesystem::path addressBookListingPath(const std::filesystem::path& folder,
                                             std::uint64_t number);
// The number n of a name "<prefix><n><suffix>" as this program writes it (decimal, no sign,
// no leading zero), or nothing for any other name.
std::optional<std::uint64_t> numberInName(std::string_view name, std::string_view prefix,
                                          std::string_view suffix);
// The number of a raw search's output name in its kind: "eml<n>.eml" for mails,
// "KVAddBook<n>.txt" for contact listings.
std::optional<std::uint64_t> rawOutputNumber(std::string_view name, bool contacts);

// The first file (lowest number) of an earlier raw search of the same kind in `folder`, if
// any: a new search writes its names from 0 and would replace it.
std::optional<std::filesystem::path> firstEarlierOutput(const std::filesystem::path& folder,
                                                        bool contacts);

// The contact listing of an address book repair.
inline constexpr std::string_view contactListingName = "KVAddBook.txt";

} // namespace kelvane
