#include "undelete/TskDisk.h"

#include "undelete/TskImageRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <tsk/libtsk.h>
#include <utility>
#include <vector>

namespace kelvane {

// libtsk keeps its own state in the image record and gives the record back to every callback;
// ours follows it, so that the callbacks find their disk.
struct TskDisk::Image {
    TSK_IMG_INFO info;
    TskDisk* disk;
};

namespace {

// tsk_img_close has released the record's lock before it calls this; releasing it twice would
// destroy a mutex that is gone.
void closeImage(TSK_IMG_INFO* image) {
    freeImageRecord(image);
}

ssize_t readImage(TSK_IMG_INFO* image, TSK_OFF_T byteOffset, char* buffer, size_t length) {
    if (byteOffset < 0) {
        return -1;
    }
    return reinterpret_cast<TskDisk::Image*>(image)->disk->readBytes(
        static_cast<std::uint64_t>(byteOffset), buffer, length);
}

void describeImage(TSK_IMG_INFO*, FILE* out) {
    std::fputs("Disk read through the program's sector reader\n", out);
}

} // namespace

TskDisk::TskDisk(SectorReader& sectorReader, std::string devicePath, SectorRange range)
    : reader(sectorReader, std::move(devicePath)), sectors(range) {
    auto* record = reinterpret_cast<Image*>(allocateImageRecord(sizeof(Image)));
    if (record == nullptr) {
        throw std::bad_alloc();
    }
    record->disk = this;
    const auto size = static_cast<TSK_OFF_T>(range.sectorCount() * sectorSize);
    tsk_error_reset();
    img = tsk_img_open_external(record, size, sectorSize, readImage, closeImage, describeImage);
    if (img == nullptr) {
        // libtsk's own words: an empty range, a sector size it refuses, ...
        const char* reason = tsk_error_get();
        std::string text = reason != nullptr && *reason != '\0' ? reason : "no reason given";
        tsk_error_reset();
        freeImageRecord(&record->info);
        throw std::runtime_error("libtsk cannot open the disk as an image: " + text);
    }
}

TskDisk::~TskDisk() {
    tsk_img_close(img);
}

long long TskDisk::readBytes(std::uint64_t byteOffset, char* buffer, std::size_t length) {
    const std::uint64_t size = sectors.sectorCount() * sectorSize;
    if (byteOffset >= size) {
        return 0;
    }
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - byteOffset));
    const std::uint64_t first = byteOffset / sectorSize;
    const std::uint64_t limit = (byteOffset + length + sectorSize - 1) / sectorSize;
    window.resize((limit - first) * sectorSize);
    std::vector<std::uint64_t> failed;
    reader.read(sectors.firstSector + first, limit - first, window.data(), &failed);
    for (const std::uint64_t sector : failed) {
        unreadable.insert(sector);
    }
    std::memcpy(buffer, window.data() + (byteOffset - first * sectorSize), length);
    return static_cast<long long>(length);
}

} // namespace kelvane
