// What kind of file stands for a disk, told from its first bytes (and, for the forms that
// carry no mark of their own, from the name of a split image's first piece): a plain raw
// image or block device, the first piece of a split raw image, or a container (EWF, VMDK,
// VHD/VHDX, AFF) whose media is read through The Sleuth Kit's image layer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace kelvane {

enum class ImageFormat { Raw, SplitRaw, Ewf, Vmdk, Vhd, Vhdx, Aff };

// The format's name as the front ends show it: "raw", "split raw", "E01", "VMDK", ...
std::string_view imageFormatName(ImageFormat format);

// The container format the first bytes show, or Raw when they show none. `head` may be
// shorter than a sector; `tail` is the file's last 512 bytes (a fixed VHD keeps its only
// mark there), empty when unknown.
ImageFormat formatOfBytes(std::span<const std::byte> head, std::span<const std::byte> tail);

// The format of the file: its bytes first; a file with no mark whose name ends in ".001"
// (or "_001") and beside which a later piece lies (the second, or one after a missing second)
// is the first piece of a split image.
// A file that cannot be read, or a block device, is Raw: reading it says why.
ImageFormat detectImageFormat(const std::filesystem::path& file);

} // namespace kelvane
