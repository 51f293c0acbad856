// The words the front ends show when a disk cannot be opened for reading: the 9x sector
// library's two boxes, and a disk that is there but cannot be read; and the note for an image
// that is read short of what it says.
#pragma once

#include "disk/DiskReaderChain.h"

#include <string>
#include <string_view>

namespace kelvane {

// The caption of the box a read without the sector library shows.
inline constexpr std::string_view diskReadBoxCaption = "KV for Inredimail";

// "sect32.dll not found" or "Readsect32 function not found".
std::string_view sectorLibraryProblemText(BiosSectorLibrary::LoadResult loaded);

// The box text for an opened disk that is not open: the library's words on the 9x path,
// "cannot read FILE: reason" for a disk that is there; empty for an open disk.
std::string diskOpenProblemText(const OpenedDisk& opened);

// "the VHD image claims N bytes, more than it can hold; it is read as its first M bytes", or
// which piece of a split image stops it and how far it is read.
std::string imageLimitText(const ImageLimit& limit, ImageFormat format);

} // namespace kelvane
