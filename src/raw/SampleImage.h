// The bundled sample disk: a small image with a partition table whose free space holds the
// traces of a deleted IncrediMail mailbox (an index file and its messages, some with
// attachments) and of an address book, for `kelvane demo` and for trying the searches.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvane {

inline constexpr std::uint64_t sampleImageSectors = 16384; // 8 MiB

// The messages and the contact names the sample holds, in their order on the disk.
const std::vector<std::string>& sampleMessages();
const std::vector<std::string>& sampleContactNames();

// The whole image, in memory.
std::vector<std::byte> sampleImageBytes();

// Writes the image to `file`, complete or not at all. False when it cannot be written.
bool writeSampleImage(const std::filesystem::path& file);

} // namespace kelvane
