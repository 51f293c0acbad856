// Builds partition tables in a memory disk: boot records with their entries and signature,
// and the texts a file system leaves in its first sector.
#pragma once

#include "support/FakeDevices.h"

#include <cstdint>
#include <string_view>

namespace kelvane::test {

inline void putByte(MemoryDisk& disk, std::uint64_t byteOffset, std::uint8_t value) {
    disk.put(byteOffset, std::string_view(reinterpret_cast<const char*>(&value), 1));
}

inline void putLittleEndian32(MemoryDisk& disk, std::uint64_t byteOffset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        putByte(disk, byteOffset + static_cast<std::uint64_t>(i),
                static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline void putSignature(MemoryDisk& disk, std::uint64_t recordSector, std::uint8_t first = 0x55,
                         std::uint8_t second = 0xAA) {
    putByte(disk, recordSector * 512 + 510, first);
    putByte(disk, recordSector * 512 + 511, second);
}

// Entry `index` of the table of the boot record at `recordSector`.
inline void putEntry(MemoryDisk& disk, std::uint64_t recordSector, int index, std::uint8_t typeByte,
                     std::uint32_t firstSector, std::uint32_t sectorCount) {
    const std::uint64_t entry = recordSector * 512 + 446 + static_cast<std::uint64_t>(index) * 16;
    putByte(disk, entry + 4, typeByte);
    putLittleEndian32(disk, entry + 8, firstSector);
    putLittleEndian32(disk, entry + 12, sectorCount);
}

inline void putText(MemoryDisk& disk, std::uint64_t sector, std::uint64_t offset,
                    std::string_view text) {
    disk.put(sector * 512 + offset, text);
}

// A master boot record with a signature and the given entry; grows the disk to `sectors`.
inline MemoryDisk diskWithSignature(std::uint64_t sectors = 64) {
    MemoryDisk disk(sectors);
    putSignature(disk, 0);
    return disk;
}

} // namespace kelvane::test
