/*
 * Looks up one interface text by its number in the contents of a language file, and finds the file
 * itself when the case of its name differs. findText cuts the contents into lines and hands them
 * to textOfLine until one gives a text. Nothing is kept between calls.
 */
#include "tools/textlib/LanguageFile.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kelvane::textlib {

namespace {

// The sizes are compared first, so std::equal can't run past the end of b. Bytes outside A to Z
// must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> textOfLine(std::string_view line, std::int32_t textId) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    std::int32_t id = 0;
    // The number must fill the whole space before the first '=': "12=a=b" gives "a=b" for 12,
    // while "12 =a" is ignored. "12=" gives an empty text, which still counts as found.
    const auto [end, error] = std::from_chars(line.data(), line.data() + equals, id);
    if (error != std::errc() || end != line.data() + equals || id != textId) {
        return std::nullopt;
    }
    return std::string(line.substr(equals + 1));
}

} // namespace

std::optional<std::string> findText(std::string_view contents, std::int32_t textId) {
    while (!contents.empty()) {
        const std::size_t lineEnd = contents.find('\n');
        const std::string_view line = contents.substr(0, lineEnd);
        // The first match wins; a later line with the same number is not reached.
        if (std::optional<std::string> text = textOfLine(line, textId)) {
            return text;
        }
        if (lineEnd == std::string_view::npos) {
            break;
        }
        contents.remove_prefix(lineEnd + 1);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> resolveLanguageFile(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        return path;
    }
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string wanted = path.filename().string();
    std::filesystem::directory_iterator entries(folder, error);
    // A folder that can't be listed sets error and ends the search without an exception.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (equalsIgnoringCase(entries->path().filename().string(), wanted) &&
            entries->is_regular_file(error)) {
            return entries->path();
        }
    }
    return std::nullopt;
}

} // namespace kelvane::textlib
