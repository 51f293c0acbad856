// File system images whose free space lies in small holes between other files, so that the
// files written last are stored in many pieces, as on a disk that was nearly full. Built with
// the system's own tools: mkfs.fat and mtools for FAT32 (no root needed), mkntfs and an ntfs-3g
// mount for NTFS (needs FUSE; the builder says when the machine cannot mount).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::test {

struct ImageFile {
    std::string path; // inside the file system, levels joined by '/'
    std::string bytes;
};

struct FragmentedImageRequest {
    std::vector<ImageFile> files;     // written last, into the holes
    std::vector<std::string> deleted; // paths among them deleted afterwards
    bool inHoles = true; // false: written into free space in one piece each (FAT32 only)
};

// A 34 MiB FAT32 file system with 512-byte clusters filling the whole image. False, with the
// reason in `log`, when a tool failed.
bool buildFragmentedFat(const std::filesystem::path& image, const FragmentedImageRequest& request,
                        std::string& log);

// A 16 MiB NTFS file system with 4 KiB clusters filling the whole image. False, with the
// reason in `log`, when a tool failed; `cannotMount` is then set when the mount was refused.
bool buildFragmentedNtfs(const std::filesystem::path& image, const FragmentedImageRequest& request,
                         std::string& log, bool& cannotMount);

// Unmounts a FUSE mount (ntfs-3g); the daemon may still be busy with the last writes for a
// moment, so a busy mount is asked again for up to five seconds.
bool unmountWhenIdle(const std::filesystem::path& point, std::string& log);

} // namespace kelvane::test
