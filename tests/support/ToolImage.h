// A disk image partitioned and formatted by the system's own tools (sfdisk, mkfs.fat, mkntfs),
// and sleuthkit's mmls reading of it, to check our partition reader against theirs. Nothing
// needs root: the tools work on plain files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {

// The installed program of that name, looked for in PATH and the system folders.
std::optional<std::filesystem::path> findTool(const std::string& name);
// Runs an installed tool; false, with what went wrong added to `log`, when it is missing or
// fails.
bool runTool(const std::string& tool, const std::vector<std::string>& arguments, std::string& log);

// The first of the tools the image needs that is not installed, or nothing.
std::optional<std::string> missingImageTool();

// 64 MiB: a FAT16 primary partition (type 0x06), then an extended partition holding an NTFS
// logical partition (type 0x07), an unformatted Linux one (type 0x83) and a FAT32 file system
// in a partition typed 0x07. False when a tool failed; `log` then says which.
bool buildToolImage(const std::filesystem::path& image, std::string& log);

struct MmlsPartition {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::string description; // "DOS FAT16 (0x06)"
};

// The partitions mmls lists in table slots (not the tables, extended containers or gaps).
std::vector<MmlsPartition> mmlsPartitions(const std::filesystem::path& image);

} // namespace kelvane::test
