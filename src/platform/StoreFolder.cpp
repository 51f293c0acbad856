#include "platform/StoreFolder.h"

#include "platform/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

DiskStoreFolder::~DiskStoreFolder() {
    if (folderFd && *folderFd >= 0) {
        ::close(*folderFd);
    }
}

std::optional<std::uint64_t> DiskStoreFolder::regularFileLength(std::string_view name) {
    if (!isNameInFolder(name)) {
        return std::nullopt;
    }
    if (!folderFd) {
        folderFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    struct stat status {};
    if (*folderFd < 0 ||
        ::fstatat(*folderFd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::unique_ptr<FileReader> DiskStoreFolder::open(std::string_view name, std::string& failure) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::openInFolder(folderPath, name, &failure);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<ReadOnlyFile>(std::move(*file));
}

} // namespace kelvane
