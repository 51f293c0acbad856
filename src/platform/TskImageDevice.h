// A disk image in a container format (EWF, VMDK, VHD/VHDX, AFF) or split into pieces, read
// through The Sleuth Kit's image layer as the media it holds: reads are byte offsets into the
// media, the size is the media's size. The files are only ever opened for reading. Sitting
// behind OpenDevice, every format meets the same read-ahead, the same sector reader and the
// same accounting of unreadable sectors as a raw image.
#pragma once

#include "platform/DeviceTransport.h"
#include "platform/ImageFormat.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kelvane {

// Opens `file` (the first piece, for a split or segmented image) as `format`; nothing, with
// the reason in `failure` when given, when the image layer cannot read it.
std::unique_ptr<OpenDevice> openTskImage(const std::filesystem::path& file, ImageFormat format,
                                         std::string* failure = nullptr);

} // namespace kelvane
