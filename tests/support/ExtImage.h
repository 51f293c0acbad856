// An ext4 file system image made by mke2fs from a folder tree (no root needed), then changed
// with debugfs where a test needs what no honest tool writes: an inode whose size is forged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::test {

// The first of mkfs.ext4 and debugfs that is not installed, or nothing.
std::optional<std::string> missingExtTool();

// Makes `image` (`megabytes` in size, 1 KiB blocks) holding the tree under `tree`, then runs
// each debugfs request on it ("sif /a size 1099511627776"). False, with the reason in `log`,
// when a tool failed.
bool buildExtImage(const std::filesystem::path& image, const std::filesystem::path& tree,
                   int megabytes, const std::vector<std::string>& debugfsRequests,
                   std::string& log);

// The image's bytes, for a disk held in memory (support/FakeDevices.h).
std::vector<std::byte> imageBytes(const std::filesystem::path& image);

} // namespace kelvane::test
