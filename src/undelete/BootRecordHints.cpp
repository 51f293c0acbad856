#include "undelete/BootRecordHints.h"

#include <string_view>

namespace kelvane {

namespace {

// Where each signature lies from the volume's first byte.
//   ext:   superblock at 1024, magic 53 EF at its offset 56
//   NTFS:  "NTFS    " at 3 (the OEM name of its boot sector)
//   exFAT: "EXFAT   " at 3
//   HFS+:  "H+" (or "HX" for HFSX) at 1024
//   FAT:   55 AA at 510 and "FAT" at 54 (FAT12/16) or at 82 (FAT32)
struct Signature {
    FileSystemHint hint;
    std::size_t byteOffset;
    std::string_view bytes;
};

constexpr Signature signatures[] = {
    {FileSystemHint::Ext, 1080, std::string_view("\x53\xEF", 2)},
    {FileSystemHint::Ntfs, 3, "NTFS    "},
    {FileSystemHint::ExFat, 3, "EXFAT   "},
    {FileSystemHint::Hfs, 1024, "H+"},
    {FileSystemHint::Hfs, 1024, "HX"},
};

bool holds(std::span<const std::byte> bytes, std::size_t offset, std::string_view expected) {
    if (offset > bytes.size() || expected.size() > bytes.size() - offset) {
        return false;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (bytes[offset + i] != static_cast<std::byte>(expected[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<FileSystemHint> fileSystemHints(std::span<const std::byte> firstBytes) {
    std::vector<FileSystemHint> hints;
    for (const Signature& signature : signatures) {
        if (holds(firstBytes, signature.byteOffset, signature.bytes) &&
            (hints.empty() || hints.back() != signature.hint)) {
            hints.push_back(signature.hint);
        }
    }
    const bool bootSector = holds(firstBytes, 510, std::string_view("\x55\xAA", 2));
    if (bootSector && (holds(firstBytes, 54, "FAT") || holds(firstBytes, 82, "FAT"))) {
        hints.push_back(FileSystemHint::Fat);
    }
    return hints;
}

} // namespace kelvane
