#include "disk/SectorReader.h"

#include "platform/DevicePath.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

namespace kelvane {

namespace {

constexpr std::uint32_t firstBiosDrive = 0x80;
constexpr int biosDriveCount = 4;

} // namespace

std::optional<std::uint32_t> biosDriveForDisk(int diskNumber) {
    if (diskNumber < 0 || diskNumber >= biosDriveCount) {
        return std::nullopt;
    }
    return firstBiosDrive + static_cast<std::uint32_t>(diskNumber);
}

// One device request: k sectors at sector s into buffer offset o, by whichever transport the
// platform uses.
class SectorReader::Requester {
public:
    virtual ~Requester() = default;
    virtual bool request(std::uint64_t sector, std::uint32_t sectorCount, std::byte* target) = 0;
};

namespace {

class DeviceRequester final : public SectorReader::Requester {
public:
    explicit DeviceRequester(OpenDevice& device) : device(device) {}

    bool request(std::uint64_t sector, std::uint32_t sectorCount, std::byte* target) override {
        if (sector > std::numeric_limits<std::uint64_t>::max() / sectorSize - sectorCount) {
            return false;
        }
        // A failed request must leave the caller's bytes as they were: a device that promises
        // as much is read straight into them, any other through a bounce buffer, whatever it
        // managed to deliver before failing.
        const std::size_t byteCount = std::size_t{sectorCount} * sectorSize;
        if (device.keepsDestinationOnFailure()) {
            return device.readAt(sector * sectorSize, std::span(target, byteCount));
        }
        if (!device.readAt(sector * sectorSize, std::span(bounce.data(), byteCount))) {
            return false;
        }
        std::memcpy(target, bounce.data(), byteCount);
        return true;
    }

private:
    OpenDevice& device;
    // Not cleared: a request fills what it copies, and clearing 20 KiB cost more than many
    // reads of a sector.
    std::array<std::byte, std::size_t{chunkSectors} * sectorSize> bounce;
};

class BiosRequester final : public SectorReader::Requester {
public:
    BiosRequester(const ReadSect32Function& readSect32, std::uint32_t drive)
        : readSect32(readSect32), drive(drive) {}

    bool request(std::uint64_t sector, std::uint32_t sectorCount, std::byte* target) override {
        // The library takes a 32-bit sector number: only the low half is passed.
        const auto lowSector = static_cast<std::uint32_t>(sector & 0xFFFFFFFFU);
        return readSect32(drive, 0, 0, 1, sectorCount, target, lowSector, 1) != 0;
    }

private:
    const ReadSect32Function& readSect32;
    std::uint32_t drive;
};

} // namespace

bool SectorReader::read(std::string_view devicePath, std::uint64_t firstSector, std::uint32_t count,
                        std::byte* buffer) {
    if (kind == PlatformKind::Win9x) {
        if (!loadBiosLibrary()) {
            return false;
        }
        const std::optional<int> disk = diskNumberOfDevicePath(devicePath);
        const std::optional<std::uint32_t> drive = disk ? biosDriveForDisk(*disk) : std::nullopt;
        if (!drive) {
            return false; // disks past the fourth have no BIOS drive number
        }
        BiosRequester requester(readSect32, *drive);
        return readChunked(requester, firstSector, count, buffer);
    }
    const std::unique_ptr<OpenDevice> device = devices.open(devicePath);
    if (!device) {
        return false;
    }
    DeviceRequester requester(*device);
    return readChunked(requester, firstSector, count, buffer);
}

bool SectorReader::readRun(std::string_view devicePath, std::uint64_t firstSector,
                           std::uint32_t count, std::byte* buffer) {
    if (kind == PlatformKind::Win9x) {
        return read(devicePath, firstSector, count, buffer);
    }
    if (firstSector > std::numeric_limits<std::uint64_t>::max() / sectorSize - count) {
        return false;
    }
    const std::unique_ptr<OpenDevice> device = devices.open(devicePath);
    return device && device->readRunAt(firstSector * sectorSize,
                                       std::span(buffer, std::size_t{count} * sectorSize));
}

std::optional<std::uint32_t> SectorReader::readRunUntilFailure(std::string_view devicePath,
                                                               std::uint64_t firstSector,
                                                               std::uint32_t count,
                                                               std::byte* buffer) {
    if (kind == PlatformKind::Win9x) {
        return read(devicePath, firstSector, count, buffer) ? std::optional(count) : std::nullopt;
    }
    if (firstSector > std::numeric_limits<std::uint64_t>::max() / sectorSize - count) {
        return std::nullopt;
    }
    const std::unique_ptr<OpenDevice> device = devices.open(devicePath);
    if (!device) {
        return std::nullopt;
    }
    const std::optional<std::size_t> bytes = device->readRunUntilFailure(
        firstSector * sectorSize, std::span(buffer, std::size_t{count} * sectorSize));
    if (!bytes) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(*bytes / sectorSize, count));
}

bool SectorReader::readsRunsConcurrently(std::string_view devicePath) {
    if (kind == PlatformKind::Win9x) {
        return false;
    }
    const std::unique_ptr<OpenDevice> device = devices.open(devicePath);
    return device && device->readsRunsConcurrently();
}

std::optional<std::uint64_t> SectorReader::sectorCount(std::string_view devicePath) {
    if (kind == PlatformKind::Win9x) {
        return std::nullopt;
    }
    const std::unique_ptr<OpenDevice> device = devices.open(devicePath);
    if (!device) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> bytes = device->byteSize();
    if (!bytes) {
        return std::nullopt;
    }
    return *bytes / sectorSize;
}

void SectorReader::watchStop(const StopSignal* watched) {
    stop.store(watched);
    devices.watchStop(watched);
}

bool SectorReader::readChunked(Requester& requester, std::uint64_t firstSector, std::uint32_t count,
                               std::byte* buffer) {
    const auto readOneByOne = [&](std::uint64_t sector, std::uint32_t sectorCount,
                                  std::byte* target) {
        bool allRead = true;
        for (std::uint32_t i = 0; i < sectorCount; ++i) {
            if (isStopRequested()) {
                return false; // the sectors not asked keep the caller's bytes
            }
            allRead =
                requester.request(sector + i, 1, target + std::size_t{i} * sectorSize) && allRead;
        }
        return allRead;
    };

    if (count <= chunkSectors) {
        return requester.request(firstSector, count, buffer) ||
               readOneByOne(firstSector, count, buffer);
    }
    bool allRead = true;
    const std::uint32_t fullChunks = count / chunkSectors;
    for (std::uint32_t k = 0; k < fullChunks; ++k) {
        const std::uint64_t sector = firstSector + std::uint64_t{k} * chunkSectors;
        std::byte* target = buffer + std::size_t{k} * chunkSectors * sectorSize;
        if (!requester.request(sector, chunkSectors, target)) {
            allRead = readOneByOne(sector, chunkSectors, target) && allRead;
        }
    }
    // The remainder is one request, without a sector-by-sector retry.
    if (const std::uint32_t rest = count % chunkSectors; rest != 0) {
        allRead = requester.request(firstSector + std::uint64_t{fullChunks} * chunkSectors, rest,
                                    buffer + std::size_t{fullChunks} * chunkSectors * sectorSize) &&
                  allRead;
    }
    return allRead;
}

bool SectorReader::loadBiosLibrary() {
    if (readSect32) {
        return true;
    }
    ReadSect32Function found;
    const BiosSectorLibrary::LoadResult loaded = biosLibrary.load(found);
    if (loaded == BiosSectorLibrary::LoadResult::Loaded && found) {
        readSect32 = std::move(found);
        lastLoadProblem.reset();
        return true;
    }
    // A library without a usable export is as good as one without the export.
    lastLoadProblem = loaded == BiosSectorLibrary::LoadResult::LibraryMissing
                          ? loaded
                          : BiosSectorLibrary::LoadResult::ExportMissing;
    return false;
}

} // namespace kelvane
