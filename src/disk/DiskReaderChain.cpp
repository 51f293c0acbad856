#include "disk/DiskReaderChain.h"

#include "platform/DevicePath.h"

namespace kelvane {

DiskReaderChain::DiskReaderChain(std::unique_ptr<DeviceTransport> ownTransport, PlatformKind kind,
                                 BiosSectorLibrary& biosLibrary, std::string devicePath)
    : transport(std::move(ownTransport)), readAhead(*transport),
      sectorReader(kind, readAhead, biosLibrary), path(std::move(devicePath)),
      zeroFill(sectorReader, path) {
}

namespace {

// The 9x path has no device to open: whether it can read at all is the library's presence.
OpenedDisk openBiosDisk(OpenedDisk opened, std::unique_ptr<DeviceTransport> transport,
                        BiosSectorLibrary& biosLibrary, const std::string& devicePath) {
    ReadSect32Function readSect32;
    const BiosSectorLibrary::LoadResult loaded = biosLibrary.load(readSect32);
    if (loaded == BiosSectorLibrary::LoadResult::LibraryMissing) {
        opened.state = DiskOpenState::SectorLibraryMissing;
        return opened;
    }
    if (loaded != BiosSectorLibrary::LoadResult::Loaded || !readSect32) {
        opened.state = DiskOpenState::SectorExportMissing;
        return opened;
    }
    opened.state = DiskOpenState::Open;
    opened.chain = std::make_unique<DiskReaderChain>(std::move(transport), PlatformKind::Win9x,
                                                     biosLibrary, devicePath);
    return opened;
}

} // namespace

OpenedDisk openDisk(std::unique_ptr<DeviceTransport> transport, int diskNumber, PlatformKind kind,
                    BiosSectorLibrary& biosLibrary) {
    OpenedDisk opened;
    opened.diskNumber = diskNumber;
    const std::optional<std::string> devicePath = devicePathForDisk(diskNumber);
    if (!devicePath) {
        return opened;
    }
    if (kind == PlatformKind::Win9x) {
        return openBiosDisk(std::move(opened), std::move(transport), biosLibrary, *devicePath);
    }
    // Opened once here to tell a disk that is there but cannot be read from one that is not;
    // the chain opens it again and keeps it open.
    if (const std::unique_ptr<OpenDevice> device = transport->open(*devicePath)) {
        opened.sectorCount = device->byteSize().value_or(0) / sectorSize;
    } else {
        opened.state = DiskOpenState::Unreadable;
        opened.reason = "it cannot be opened";
        return opened;
    }
    opened.state = DiskOpenState::Open;
    opened.chain =
        std::make_unique<DiskReaderChain>(std::move(transport), kind, biosLibrary, *devicePath);
    return opened;
}

OpenedDisk openDisk(const DeviceMap& map, int diskNumber, PlatformKind kind,
                    BiosSectorLibrary& biosLibrary) {
    const std::optional<std::filesystem::path> file = map.fileForDisk(diskNumber);
    const std::optional<std::string> devicePath = devicePathForDisk(diskNumber);
    if (kind == PlatformKind::Win9x || !devicePath) {
        OpenedDisk opened =
            openDisk(std::make_unique<DeviceFileTransport>(map), diskNumber, kind, biosLibrary);
        opened.file = file.value_or(std::filesystem::path());
        return opened;
    }
    OpenedDisk opened;
    opened.diskNumber = diskNumber;
    if (!file) {
        return opened; // not present
    }
    opened.file = *file;
    opened.format = detectImageFormat(*file);
    // Opened here for its size and, when it cannot be, for the reason in the system's or the
    // image layer's words; the chain opens it again and keeps it open.
    std::string failure;
    const std::unique_ptr<OpenDevice> device = openDeviceFile(*file, &failure, &opened.limit);
    if (!device) {
        opened.state = DiskOpenState::Unreadable;
        opened.reason = failure;
        return opened;
    }
    opened.sectorCount = device->byteSize().value_or(0) / sectorSize;
    opened.state = DiskOpenState::Open;
    opened.chain = std::make_unique<DiskReaderChain>(std::make_unique<DeviceFileTransport>(map),
                                                     kind, biosLibrary, *devicePath);
    return opened;
}

} // namespace kelvane
