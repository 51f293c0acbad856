// A disk image in a container format (EWF, VMDK, VHD/VHDX, AFF) or split into pieces, read
// through The Sleuth Kit's image layer as the media it holds: reads are byte offsets into the
// media, the size is the media's size. The files are only ever opened for reading. Sitting
// behind OpenDevice, every format meets the same read-ahead, the same sector reader and the
// same accounting of unreadable sectors as a raw image. The image's own headers are read first:
// a size it cannot hold is bounded to what it can, a damaged page is decoded once, and a split
// image whose pieces stop early is read up to there; each such limit is given back to be named.
#pragma once

#include "platform/DeviceTransport.h"
#include "platform/ImageFormat.h"
#include "platform/ImageLimit.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kelvane {

// Opens `file` (the first piece, for a split or segmented image) as `format`; nothing, with
// the reason in `failure` when given, when the image layer cannot read it. Where the media is
// read short of what the image says, `limit` (when given) says where and why.
std::unique_ptr<OpenDevice> openTskImage(const std::filesystem::path& file, ImageFormat format,
                                         std::string* failure = nullptr,
                                         std::optional<ImageLimit>* limit = nullptr);

} // namespace kelvane
