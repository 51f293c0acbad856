/*
 * Entries are looked up relative to one descriptor of the folder, which is opened on first use and
 * kept until the object is destroyed. The lookups made here screen the name with isNameInFolder
 * first, and refuse links both for the folder and for its entries. A subfolder is opened from its
 * parent's descriptor and handed the result, so it never has to open its own path.
 */
#include "platform/StoreFolder.h"

#include "platform/AnyLengthPath.h"
#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

DiskStoreFolder::~DiskStoreFolder() {
    // Unset means the folder was never looked at, and a negative value records a failed open;
    // neither is closed.
    if (folderFd && *folderFd >= 0) {
        ::close(*folderFd);
    }
}

int DiskStoreFolder::openedFolder() {
    if (!folderFd) {
        // A failure is stored as well, so a folder that could not be opened is not tried again by
        // this object.
        folderFd = openAnyLength(folderPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return *folderFd;
}

std::optional<std::uint64_t> DiskStoreFolder::regularFileLength(std::string_view name) {
    if (!isNameInFolder(name)) {
        return std::nullopt;
    }
    openedFolder();
    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a link reports its own type, so it fails the S_ISREG test instead
    // of giving the length of its target.
    if (*folderFd < 0 ||
        ::fstatat(*folderFd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// The kind is settled first, and only a regular file is opened, as a probe that is closed at once.
// O_NONBLOCK keeps that probe from waiting should the entry become a pipe after the fstatat.
std::optional<std::string> DiskStoreFolder::whyNotRead(std::string_view name) {
    if (!isNameInFolder(name)) {
        return std::nullopt;
    }
    if (openedFolder() < 0) {
        return std::nullopt; // the folder is not there, or is a link: no attachment is
    }
    struct stat status {};
    if (::fstatat(*folderFd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name too long for the file system names nothing that could be there.
        return errno == ENOENT || errno == ENAMETOOLONG
                   ? std::nullopt
                   : std::optional<std::string>(std::string("cannot be looked at: ") +
                                                std::strerror(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return std::string("is a link");
    }
    if (S_ISDIR(status.st_mode)) {
        return std::string("is a folder");
    }
    if (!S_ISREG(status.st_mode)) {
        return std::string("is not a regular file");
    }
    // A regular file that cannot be opened for reading.
    const int descriptor = ::openat(*folderFd, std::string(name).c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    ::close(descriptor);
    return std::nullopt;
}

std::unique_ptr<FileReader> DiskStoreFolder::open(std::string_view name, std::string& failure) {
    // Through the descriptor held, so that a subfolder reached without links stays so.
    std::optional<ReadOnlyFile> file =
        openedFolder() >= 0 ? ReadOnlyFile::openAt(*folderFd, folderPath, name, &failure)
                            : ReadOnlyFile::openInFolder(folderPath, name, &failure);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<ReadOnlyFile>(std::move(*file));
}

std::unique_ptr<StoreFolder> DiskStoreFolder::subfolder(std::string_view name) {
    if (!isNameInFolder(name) || openedFolder() < 0) {
        return nullptr;
    }
    const int inner = ::openat(*folderFd, std::string(name).c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
        return nullptr;
    }
    // The constructor is private, out of reach of make_unique. The new object takes over `inner`
    // and closes it in its destructor.
    return std::unique_ptr<StoreFolder>(new DiskStoreFolder(folderPath / std::string(name), inner));
}

} // namespace kelvane
