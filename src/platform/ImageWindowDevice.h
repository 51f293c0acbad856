// The media of an image read through its format's library, which decodes it a window at a time
// (a compressed page of an AFF image is 16 MiB): a read that fails fails its whole window, and
// asking again decodes the whole window again, for every sector a retry asks. So a window that
// failed once is remembered, and every later read that touches it fails at once without asking
// the library: a damaged page costs one or two decodings, not one a sector. Where the window is
// not known, a lone sector that failed is remembered the same way. Reads end at the media's
// size, which may be less than the library's (an image that claims more than it holds). One
// thread at a time.
#pragma once

#include "platform/DeviceTransport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kelvane {

// One read of the image library.
class ImageLibrarySource {
public:
    virtual ~ImageLibrarySource() = default;
    // Reads from `byteOffset` into `destination`: the bytes read (at most destination.size();
    // fewer where a window that fails begins), or nothing when the read failed.
    virtual std::optional<std::size_t> read(std::uint64_t byteOffset,
                                            std::span<std::byte> destination) = 0;
};

// The media of `source`: `mediaBytes` long, decoded in windows of `windowBytes` from offset 0
// (0: not known).
std::unique_ptr<OpenDevice> openImageWindows(std::unique_ptr<ImageLibrarySource> source,
                                             std::uint64_t mediaBytes, std::uint64_t windowBytes);

} // namespace kelvane
