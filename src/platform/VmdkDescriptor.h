// The extent files a VMDK descriptor names, checked before the image layer opens them: it
// would open whatever the descriptor says, so a crafted descriptor could have any file of the
// system read as disk sectors. Only plain names of regular files beside the descriptor are
// taken (a sparse extent with an embedded descriptor names itself).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// A descriptor larger than this is not a descriptor.
inline constexpr std::size_t maxVmdkDescriptorBytes = 64 * 1024;

// The file names of the extent lines ("RW 2048 SPARSE \"disk.vmdk\""), in order.
std::vector<std::string> vmdkExtentNames(std::string_view descriptor);

// Why the VMDK `file` cannot be opened safely ("names an extent file outside its folder"), or
// nothing when every extent it names is a plain name of a regular file beside it.
std::optional<std::string> vmdkExtentProblem(const std::filesystem::path& file);

} // namespace kelvane
