/*
 * Builds the numbered names of mails and address book listings, and reads the numbers back from
 * names found in a folder. firstEarlierOutput keeps the lowest number it finds and rebuilds the
 * path from it. This relies on the prefixes and suffixes being the same in the builders and in
 * rawOutputNumber.
 */
#include "job/OutputNames.h"

#include <charconv>

namespace kelvane {

std::string mailStem(std::uint64_t number) {
    return "eml" + std::to_string(number);
}

// std::filesystem joins with exactly one separator whether or not the folder ends in one.
std::string mailFileName(std::uint64_t number) {
    return mailStem(number) + ".eml";
}

std::filesystem::path mailFilePath(const std::filesystem::path& folder, std::uint64_t number) {
    return folder / mailFileName(number);
}

std::optional<std::uint64_t> numberInName(std::string_view name, std::string_view prefix,
                                          std::string_view suffix) {
    // The size test keeps prefix and suffix from overlapping and demands something between them:
    // "eml.eml" is refused.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::uint64_t number = 0;
    const auto [stop, failure] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Refuses "12x", where parsing stops early, and numbers past 64 bits. Leading zeros are
    // refused because "eml007.eml" would be rebuilt as "eml7.eml", another file; a lone "0"
    // passes.
    if (failure != std::errc() || stop != digits.data() + digits.size() ||
        (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::uint64_t> rawOutputNumber(std::string_view name, bool contacts) {
    return contacts ? numberInName(name, "KVAddBook", ".txt") : numberInName(name, "eml", ".eml");
}

std::optional<std::filesystem::path> firstEarlierOutput(const std::filesystem::path& folder,
                                                        bool contacts) {
    std::optional<std::uint64_t> lowest;
    std::error_code error;
    // Directory order is unspecified, so the scan cannot stop at the first match. A folder that
    // cannot be opened ends the loop at once and gives nothing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::optional<std::uint64_t> number =
            rawOutputNumber(entry->path().filename().string(), contacts);
        if (number && (!lowest || *number < *lowest)) {
            lowest = number;
        }
    }
    if (!lowest) {
        return std::nullopt;
    }
    return contacts ? addressBookListingPath(folder, *lowest) : mailFilePath(folder, *lowest);
}

std::string addressBookListingName(std::uint64_t number) {
    return "KVAddBook" + std::to_string(number) + ".txt";
}

std::filesystem::path addressBookListingPath(const std::filesystem::path& folder,
                                             std::uint64_t number) {
    return folder / addressBookListingName(number);
}

} // namespace kelvane
