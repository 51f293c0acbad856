// What an image's own headers say of its media, read before its format's library is trusted
// with it: how many bytes the image can hold at most (its format's limit, and the extent its
// block table can map: a dynamic VHD that claims 2^63 bytes maps a few MiB, and the library
// would read far past them through its table), and the window the library decodes at a time
// (an AFF page). Nothing read here is trusted: every field is checked against the bytes that
// hold it, and headers that make no sense give no answer.
#pragma once

#include "platform/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kelvane {

// The largest media each format can describe.
inline constexpr std::uint64_t vhdLargestMediaBytes = std::uint64_t{2040} << 30;
inline constexpr std::uint64_t vhdxLargestMediaBytes = std::uint64_t{64} << 40;
// An AFF page larger than this, or not whole sectors, is taken for no page size at all.
inline constexpr std::uint64_t affLargestPageBytes = std::uint64_t{1} << 30;

// Reads up to destination.size() bytes of the image file at `byteOffset`: the count read.
using ReadImageBytes =
    std::function<std::size_t(std::uint64_t byteOffset, std::span<std::byte> destination)>;

// The most bytes the media of a `format` image of `fileBytes` can hold: the format's limit,
// bounded by the extent its block table maps (VHD, VHDX) or, for a fixed VHD, by the file
// before its footer. Nothing for the formats that have no such bound here.
std::optional<std::uint64_t> imageHeldBytes(ImageFormat format, std::uint64_t fileBytes,
                                            const ReadImageBytes& read);

// The bytes the format's library decodes at a time, in windows from offset 0, when the image
// says (an AFF's page size); 0 when not known.
std::uint64_t imageWindowBytes(ImageFormat format, const ReadImageBytes& read);

} // namespace kelvane
