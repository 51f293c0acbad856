// One way to open a disk. Every route that reads a disk (the raw searches, the partition
// reader, the undelete, the front ends' disk steps) gets its readers from openDisk: the
// transport over the device map's file (a block device, a raw image, or an image in any
// container format), the read-ahead cache, the sector reader and the zero-filling reader, owned
// together. A disk that cannot be read comes back as a state with its reason, for the front
// end to show; nothing here shows anything. A new reader layer is added here, once.
#pragma once

#include "disk/PlatformKind.h"
#include "disk/SectorReader.h"
#include "disk/ZeroFillReader.h"
#include "platform/CachingDeviceTransport.h"
#include "platform/DeviceMap.h"
#include "platform/ImageFormat.h"
#include "platform/ImageLimit.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kelvane {

enum class DiskOpenState {
    Open,
    NotPresent,           // the device map has no disk of that number
    Unreadable,           // its file cannot be opened, or its image not read: see the reason
    SectorLibraryMissing, // 9x: the BIOS sector library is not there
    SectorExportMissing,  // 9x: the library lacks its read function
};

// The readers of one disk, built from the bottom up and owned together.
class DiskReaderChain {
public:
    DiskReaderChain(std::unique_ptr<DeviceTransport> transport, PlatformKind kind,
                    BiosSectorLibrary& biosLibrary, std::string devicePath);
    DiskReaderChain(const DiskReaderChain&) = delete;
    DiskReaderChain& operator=(const DiskReaderChain&) = delete;

    // Whole runs of sectors; a sector that cannot be read keeps the caller's bytes.
    SectorReader& sectors() { return sectorReader; }
    // The same sectors with unreadable ones (and those past the disk's end) as zeros.
    ZeroFillReader& zeroFilled() { return zeroFill; }
    // The device path the readers are asked with: "\\.\PhysicalDrive" and the disk number.
    const std::string& devicePath() const { return path; }

private:
    std::unique_ptr<DeviceTransport> transport;
    CachingDeviceTransport readAhead;
    SectorReader sectorReader;
    std::string path;
    ZeroFillReader zeroFill;
};

struct OpenedDisk {
    DiskOpenState state = DiskOpenState::NotPresent;
    int diskNumber = 0;
    std::filesystem::path file;             // the device map's entry, when there is one
    ImageFormat format = ImageFormat::Raw;  // what the file holds
    std::string reason;                     // Unreadable: why, in the system's or the image's words
    std::optional<ImageLimit> limit;        // an image read short of what it says: where, why
    std::uint64_t sectorCount = 0;          // the media's size in whole sectors, when open
    std::unique_ptr<DiskReaderChain> chain; // set exactly when the state is Open

    bool isOpen() const { return state == DiskOpenState::Open; }
};

// Opens disk `diskNumber` of `map` for reading, the way the platform `kind` reads disks.
// The 9x path reads through `biosLibrary`, whose presence is checked first; it must outlive
// the chain.
OpenedDisk openDisk(const DeviceMap& map, int diskNumber, PlatformKind kind,
                    BiosSectorLibrary& biosLibrary);

// The same over a transport of the caller's (a fake in tests, a faulty device in a benchmark).
OpenedDisk openDisk(std::unique_ptr<DeviceTransport> transport, int diskNumber, PlatformKind kind,
                    BiosSectorLibrary& biosLibrary);

} // namespace kelvane
