// Which file systems the first bytes of a volume point to, for when libtsk's own detection
// gives up: it refuses a volume that two of its readers accept (an ext volume that it cannot
// tell from YAFFS2, or one that kept the FAT boot sector of an earlier format), and the
// volume's files would be lost whole. Each hint is one signature at its fixed place.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kelvane {

enum class FileSystemHint { Ext, Ntfs, ExFat, Hfs, Fat };

// How many of the volume's first bytes the hints look at.
inline constexpr std::size_t hintBytes = 4096;

// The hints in the order to try them: a FAT boot sector last, since formatting a volume anew
// often leaves it in place while the newer file system starts further on.
std::vector<FileSystemHint> fileSystemHints(std::span<const std::byte> firstBytes);

} // namespace kelvane
