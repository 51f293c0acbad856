// A folder whose files are only read, each by a plain name and never through a link: the store
// a mailbox keeps its attachments in. The listing asks it for a file's length and the save
// opens the file to copy it, so tests and the fuzz targets can hand in a store kept in memory.
#pragma once

#include "platform/FileReader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

class StoreFolder {
public:
    virtual ~StoreFolder() = default;

    // The length of `name` when it is a regular file right in the folder; nothing when it is
    // missing, a link or of another kind, or when the folder itself is a link.
    virtual std::optional<std::uint64_t> regularFileLength(std::string_view name) = 0;
    // The file `name` opened for reading; null, with the reason in `failure`, when it cannot be
    // (missing, a link, of another kind, or the folder is a link).
    virtual std::unique_ptr<FileReader> open(std::string_view name, std::string& failure) = 0;
    // Why `name`, which is in the folder, is not read: "is a link", "is a folder", ...;
    // nothing when it is a regular file or is not there at all.
    virtual std::optional<std::string> whyNotRead(std::string_view) { return std::nullopt; }
    // The folder `name` right in this folder, looked up like a file: null when it is missing,
    // a link or no folder. Stores keep some attachments a folder level down.
    virtual std::unique_ptr<StoreFolder> subfolder(std::string_view) { return nullptr; }
};

// The folder at `path` on disk. For the lengths the folder is opened once, at the first look,
// so that every later look is made in that same folder.
class DiskStoreFolder final : public StoreFolder {
public:
    explicit DiskStoreFolder(std::filesystem::path path) : folderPath(std::move(path)) {}
    DiskStoreFolder(const DiskStoreFolder&) = delete;
    DiskStoreFolder& operator=(const DiskStoreFolder&) = delete;
    ~DiskStoreFolder() override;

    std::optional<std::uint64_t> regularFileLength(std::string_view name) override;
    std::unique_ptr<FileReader> open(std::string_view name, std::string& failure) override;
    std::optional<std::string> whyNotRead(std::string_view name) override;
    std::unique_ptr<StoreFolder> subfolder(std::string_view name) override;

private:
    // A folder already opened through its parent's descriptor.
    DiskStoreFolder(std::filesystem::path path, int openFolder)
        : folderPath(std::move(path)), folderFd(openFolder) {}
    // The folder's descriptor, opened at the first look; negative when it cannot be.
    int openedFolder();

    std::filesystem::path folderPath;
    std::optional<int> folderFd; // opened at the first look; negative when it could not be
};

} // namespace kelvane
