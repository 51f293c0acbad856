// The record libtsk keeps for an image that is read through our own callbacks. libtsk frees
// it with its own allocator and sets up a lock inside it, so it must come from libtsk's
// allocator, which the library exports but declares only in its private headers: the two
// declarations live here, in one place, and a test checks that the record they give matches
// the public header's layout.
#pragma once

#include <cstddef>

struct TSK_IMG_INFO;

namespace kelvane {

// A zeroed record of `bytes` (at least sizeof(TSK_IMG_INFO)) from libtsk's allocator, its
// tag set; nothing when out of memory.
TSK_IMG_INFO* allocateImageRecord(std::size_t bytes);
// Gives a record back to libtsk's allocator (after tsk_img_close has released its lock).
void freeImageRecord(TSK_IMG_INFO* record);

} // namespace kelvane
