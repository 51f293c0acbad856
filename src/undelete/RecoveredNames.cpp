/*
 * Turns paths read from a file system into relative output paths and remembers which of them are
 * in use. A path is split at '/', each level that is not empty is cleaned on its own, and the
 * cleaned levels can then be joined again without gaining a separator. Asking and taking are
 * separate steps in the book of names: a path counts as taken only once it has been passed to
 * take.
 */
#include "undelete/RecoveredNames.h"

#include <algorithm>
#include <cctype>

namespace kelvane {

namespace {

constexpr std::size_t longestLevel = 200;
// An extension longer than this is no extension worth keeping whole in a cut name.
constexpr std::size_t longestKeptExtension = 16;

} // namespace

std::string withoutLetterCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string joinedLevels(const std::vector<std::string>& levels) {
    std::string path;
    for (const std::string& level : levels) {
        path += (path.empty() ? "" : "/") + level;
    }
    return path;
}

std::string plainLevelName(std::string_view level) {
    std::string name;
    for (const char c : level) {
        // Unsigned, because a signed char would put the bytes of a UTF-8 character below 0x20 and
        // turn them into '_'.
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) ? '_' : c;
    }
    if (name.size() > longestLevel) {
        // The extension stays: it tells an index from its message file, which must keep
        // their pairing and never take one name.
        const std::size_t dot = name.rfind('.');
        // The length counts the dot, and a leading dot starts no extension. A 250-byte name ending
        // in ".imm" keeps these 4 bytes after at most 196 others.
        const std::string extension =
            dot != std::string::npos && dot > 0 && name.size() - dot <= longestKeptExtension
                ? name.substr(dot)
                : std::string();
        std::size_t cut = longestLevel - extension.size();
        // Back up to the first byte of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name = name.substr(0, cut) + extension;
    }
    if (name.empty() || name == "." || name == "..") {
        return "_";
    }
    return name;
}

// The views point into the text behind `path`, which must outlive them.
std::vector<std::string_view> pathLevels(std::string_view path) {
    std::vector<std::string_view> levels;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view level = path.substr(0, slash);
        if (!level.empty()) {
            levels.push_back(level);
        }
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return levels;
}

std::vector<std::string> plainLevels(std::string_view path) {
    std::vector<std::string> levels;
    for (const std::string_view level : pathLevels(path)) {
        levels.push_back(plainLevelName(level));
    }
    return levels;
}

std::string numberedName(std::string_view name, int number) {
    const std::size_t dot = name.rfind('.');
    // With a leading dot the number goes last: ".imm" and 2 give ".imm (2)". `name` has to be a
    // single level, since a dot in a folder's name would be taken for the split as well.
    const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return std::string(name.substr(0, split)) + " (" + std::to_string(number) + ")" +
           std::string(name.substr(split));
}

bool NameBook::isTaken(std::string_view relativePath) const {
    return taken.contains(withoutLetterCase(relativePath));
}

void NameBook::take(std::string_view relativePath) {
    taken.insert(withoutLetterCase(relativePath));
}

} // namespace kelvane
