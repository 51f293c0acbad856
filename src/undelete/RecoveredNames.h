// Where the recovered copies go: under the output folder, one folder per volume, then the
// file's own path. The names come from a file system that may be damaged or crafted, so each
// level is made a plain name first (no separators, no "." or "..", no control characters, not
// too long), and a copy never takes a name already given out: it gets " (2)", " (3)", ...
// before its extension instead.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// One level of a path as a name a folder can take: separators and control characters become
// '_', "", "." and ".." become "_", and a name longer than 200 bytes is cut at a character
// boundary before its extension, which it keeps.
std::string plainLevelName(std::string_view level);

// The levels of a '/'-joined path as they stand ("a/b/" gives "a", "b"); empty ones left out.
std::vector<std::string_view> pathLevels(std::string_view path);

// The levels of a '/'-joined path, each made plain; empty levels are left out.
std::vector<std::string> plainLevels(std::string_view path);

// A name or path as names on a disk are told apart: without letter case (ASCII).
std::string withoutLetterCase(std::string_view text);

// Levels joined by '/'.
std::string joinedLevels(const std::vector<std::string>& levels);

// `name` with " (n)" put before its extension ("Inbox.imh", 2 → "Inbox (2).imh").
std::string numberedName(std::string_view name, int number);

// The relative paths given out so far, compared without letter case, so that the copies also
// stay apart on a file system that ignores it.
class NameBook {
public:
    bool isTaken(std::string_view relativePath) const;
    void take(std::string_view relativePath);

private:
    std::set<std::string> taken;
};

} // namespace kelvane
