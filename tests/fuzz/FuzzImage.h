// A disk image held in memory for the fuzz targets: the fuzz input is the disk.
#pragma once

#include "platform/DeviceTransport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelvane::fuzz {

class FuzzImageTransport final : public DeviceTransport {
public:
    // The input as the disk, padded with zeros to at least `minimumBytes`.
    FuzzImageTransport(const std::uint8_t* data, std::size_t size, std::size_t minimumBytes = 0)
        : bytes(reinterpret_cast<const std::byte*>(data),
                reinterpret_cast<const std::byte*>(data) + size) {
        if (bytes.size() < minimumBytes) {
            bytes.resize(minimumBytes);
        }
    }
    std::uint64_t sectorCount() const { return bytes.size() / 512; }

    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override {
        if (devicePath != "\\\\.\\PhysicalDrive0") {
            return nullptr;
        }
        return std::make_unique<Device>(bytes);
    }

private:
    class Device final : public OpenDevice {
    public:
        explicit Device(const std::vector<std::byte>& bytes) : bytes(bytes) {}
        bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
            if (byteOffset > bytes.size() || destination.size() > bytes.size() - byteOffset) {
                return false;
            }
            std::memcpy(destination.data(), bytes.data() + byteOffset, destination.size());
            return true;
        }
        std::optional<std::uint64_t> byteSize() override { return bytes.size(); }

    private:
        const std::vector<std::byte>& bytes;
    };

    std::vector<std::byte> bytes;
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

// The work folder emptied, for a run that must not see what the last run wrote.
inline const std::filesystem::path& emptiedFuzzWorkFolder() {
    const std::filesystem::path& folder = fuzzWorkFolder();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return folder;
}

} // namespace kelvane::fuzz
