// A run of sectors of one disk as The Sleuth Kit's image: every byte libtsk reads comes through
// our own sector reader (image files and block devices alike, opened read-only), so the
// read-only promise and the accounting of unreadable sectors hold for it too. A sector that
// cannot be read reaches libtsk as zeros and is remembered.
#pragma once

#include "disk/ZeroFillReader.h"
#include "job/SectorRange.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct TSK_IMG_INFO;

namespace kelvane {

class TskDisk {
public:
    // The sectors of `range` on the disk `devicePath` names, as an image starting at byte 0.
    TskDisk(SectorReader& reader, std::string devicePath, SectorRange range);
    ~TskDisk();
    TskDisk(const TskDisk&) = delete;
    TskDisk& operator=(const TskDisk&) = delete;

    TSK_IMG_INFO* image() const { return img; }
    const SectorRange& range() const { return sectors; }

    // The disk's sectors that could not be read so far, ascending.
    const std::set<std::uint64_t>& unreadableSectors() const { return unreadable; }
    std::size_t unreadableSectorCount() const { return unreadable.size(); }

    // libtsk's read: `length` bytes from `byteOffset` of the range (fewer at its end).
    long long readBytes(std::uint64_t byteOffset, char* buffer, std::size_t length);

    struct Image;

private:
    ZeroFillReader reader;
    SectorRange sectors;
    TSK_IMG_INFO* img = nullptr;
    std::set<std::uint64_t> unreadable;
    std::vector<std::byte> window;
};

} // namespace kelvane
