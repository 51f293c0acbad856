// Language files: UTF-8 text, one "id=text" line per interface text. Everything after the '='
// up to the line end is the text, leading and trailing blanks included (some captions are
// padded); a carriage return before the line end is dropped. Lines starting with '#' and lines
// without a number before '=' are ignored. The file is outside data: no line is trusted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::textlib {

// A file larger than this is no language file; reading it is refused.
inline constexpr std::uintmax_t maxLanguageFileBytes = 1024 * 1024;

// The text of `textId` in the file's contents, or nothing.
std::optional<std::string> findText(std::string_view contents, std::int32_t textId);

// The file to read for a language file path. The path is used as given when it names a
// file; otherwise a file in the same folder whose name matches without regard to ASCII case
// (the settings keep names such as "frencha.DAT", as a case-blind file system would take them).
std::optional<std::filesystem::path> resolveLanguageFile(const std::filesystem::path& path);

} // namespace kelvane::textlib
