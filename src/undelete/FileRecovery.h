// Copies one found file's content out of its file system into a new file of the output
// folder, as libtsk maps it: through the run list its record keeps (NTFS, ext, HFS+), or for a
// deleted FAT file through libtsk's recovery of its clusters. The copy is named intact only
// when every byte was read from a mapped, readable place that no other file has taken since,
// or lies in a hole of a live ext file (its zeros are the file's own).
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "undelete/FoundFile.h"
#include "undelete/TskDisk.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TSK_FS_INFO;

namespace kelvane {

// `volumeFirstSector` is where the file system starts on the disk. Fills the file's state, reason,
// output path, bytes written and unreadable sectors. `copied` is told each piece's size as it is
// written. `kindLimit`, when known, is the most a file of its kind can hold: nothing past it is
// copied. Stopped: the run control stopped it (nothing is then left of the copy).
// OutputFailed: the output folder could not take the copy; the reason is the file's.
enum class CopyOutcome { Done, Stopped, OutputFailed };

CopyOutcome recoverFoundFile(TSK_FS_INFO* fileSystem, std::uint64_t volumeFirstSector,
                             TskDisk& disk, FoundFile& file, const OutputFolder& folder,
                             const std::string& name, std::optional<std::uint64_t> kindLimit,
                             RunControl* control, const std::function<void(std::uint64_t)>& copied);

} // namespace kelvane
