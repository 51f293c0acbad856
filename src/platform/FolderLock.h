// One run at a time in an output folder: a run that writes a whole tree of results (a rescue,
// with its manifest and the files for mail programs) holds the folder for as long as it runs,
// so that a second run into the same folder is refused instead of mixing its files in. The lock
// is the system's advisory lock on the folder itself: it binds our programs, and it is let go
// when the run ends, however it ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

class FolderLock {
public:
    // Holds `folder` (which must exist); nothing, with the reason, when another run holds it or
    // it cannot be opened.
    static std::optional<FolderLock> take(const std::filesystem::path& folder,
                                          std::string* failure = nullptr);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int descriptor) : descriptor(descriptor) {}
    int descriptor = -1;
};

} // namespace kelvane
