// A disk held in memory for the fuzz targets: the fuzz input is the disk.
#pragma once

#include "FuzzCheck.h"
#include "platform/DeviceTransport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace kelvane::fuzz {

// The input's bytes, read where they are, followed by zeros up to `deviceBytes`.
class FuzzInputDevice final : public OpenDevice {
public:
    FuzzInputDevice(const std::uint8_t* data, std::size_t size, std::size_t deviceBytes)
        : data(reinterpret_cast<const std::byte*>(data)), dataSize(size),
          deviceSize(std::max(size, deviceBytes)) {}

    KELVANE_FUZZ_CHECK bool readAt(std::uint64_t byteOffset,
                                   std::span<std::byte> destination) override {
        if (byteOffset > deviceSize || destination.size() > deviceSize - byteOffset) {
            return false;
        }
        const std::size_t held =
            byteOffset < dataSize ? std::min(destination.size(), dataSize - byteOffset) : 0;
        if (held != 0) {
            std::memcpy(destination.data(), data + byteOffset, held);
        }
        std::memset(destination.data() + held, 0, destination.size() - held);
        return true;
    }
    std::optional<std::uint64_t> byteSize() override { return deviceSize; }

private:
    const std::byte* data;
    std::size_t dataSize;
    std::size_t deviceSize;
};

// Disk 0 is the input, padded with zeros to at least `minimumBytes`: no copy and no image
// larger than the input needs is made.
class FuzzImageTransport final : public DeviceTransport {
public:
    FuzzImageTransport(const std::uint8_t* data, std::size_t size, std::size_t minimumBytes = 0)
        : data(data), dataSize(size), diskSize(std::max(size, minimumBytes)) {}
    std::uint64_t sectorCount() const { return diskSize / 512; }

    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override {
        if (devicePath != "\\\\.\\PhysicalDrive0") {
            return nullptr;
        }
        return std::make_unique<FuzzInputDevice>(data, dataSize, diskSize);
    }

private:
    const std::uint8_t* data;
    std::size_t dataSize;
    std::size_t diskSize;
};

// A private folder for one fuzzing process, removed when the process ends. It is memory-backed
// where /dev/shm exists: some file systems flush a file that replaces another, which would make
// every run wait for the disk.
inline const std::filesystem::path& fuzzWorkFolder() {
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder{[] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "kelvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern);
    }()};
    return folder.path;
}

// The work folder emptied, for a run that writes into a real folder and must not see what the
// last run wrote.
inline const std::filesystem::path& emptiedFuzzWorkFolder() {
    const std::filesystem::path& folder = fuzzWorkFolder();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return folder;
}

} // namespace kelvane::fuzz
