/*
 * Opens files for reading and lets only regular ones through. open() takes a whole path, while
 * openInFolder() opens the folder first and continues in openAt(), which looks the name up
 * relative to that descriptor. Both ways end in checked(), which examines the opened descriptor
 * and builds the object that owns it. From then on the descriptor is closed by the destructor or
 * by a move assignment, unless releaseDescriptor() has given it away.
 */
#include "platform/ReadOnlyFile.h"

#include "platform/AnyLengthPath.h"
#include "platform/FailureText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvane {

namespace {

std::optional<std::string> typeProblem(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) {
        return path.string() + " is a directory";
    }
    if (!S_ISREG(mode)) {
        return path.string() + " is not a regular file";
    }
    return std::nullopt;
}

} // namespace

// The explicit length 2 keeps the NUL in the search set; as a plain C string the set would end
// after the slash.
bool isNameInFolder(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path,
                                               std::string* failure, LinkRule links) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, so that checked() can refuse it
    // by type.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == LinkRule::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = openAnyLength(path, flags);
    if (descriptor < 0) {
        // Saved first, since building the texts below may change errno.
        const int error = errno;
        // Past the system's limit no level is followed through a link (platform/AnyLengthPath.h).
        setFailure(failure, error == ELOOP && isPastPathLimit(path)
                                ? path.string() + " is reached through a link; it is not followed"
                            : error == ELOOP && links == LinkRule::Refuse
                                ? path.string() + " is a link; it is not followed"
                                : path.string() + ": " + std::strerror(error));
        return std::nullopt;
    }
    return checked(descriptor, path, failure);
}

std::optional<ReadOnlyFile> ReadOnlyFile::openInFolder(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string* failure) {
    if (!isNameInFolder(name)) {
        setFailure(failure, (folder / std::string(name)).string() + " is not a plain file name");
        return std::nullopt;
    }
    // O_NOFOLLOW covers the last level of the folder's path. Together with O_DIRECTORY a link
    // there may be reported as ENOTDIR instead of ELOOP, so both get the same text.
    const int folderFd = openAnyLength(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        setFailure(failure, error == ELOOP || error == ENOTDIR
                                ? folder.string() + " is a link or no folder; it is not followed"
                                : folder.string() + ": " + std::strerror(error));
        return std::nullopt;
    }
    // The opened file does not depend on the folder's descriptor, which is closed whether or not
    // this succeeded.
    std::optional<ReadOnlyFile> file = openAt(folderFd, folder, name, failure);
    ::close(folderFd);
    return file;
}

std::optional<ReadOnlyFile> ReadOnlyFile::openAt(int folderFd, const std::filesystem::path& folder,
                                                 std::string_view name, std::string* failure) {
    const std::filesystem::path path = folder / std::string(name);
    if (!isNameInFolder(name)) {
        setFailure(failure, path.string() + " is not a plain file name");
        return std::nullopt;
    }
    // Looked up from the held descriptor, so renaming or replacing the folder's path meanwhile
    // does not change which folder is searched.
    const int descriptor = ::openat(folderFd, std::string(name).c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        const int error = errno;
        setFailure(failure, error == ELOOP ? path.string() + " is a link; it is not followed"
                                           : path.string() + ": " + std::strerror(error));
        return std::nullopt;
    }
    return checked(descriptor, path, failure);
}

// Takes over the descriptor: it is closed on each failure and otherwise belongs to the returned
// file.
std::optional<ReadOnlyFile> ReadOnlyFile::checked(int descriptor, const std::filesystem::path& path,
                                                  std::string* failure) {
    struct stat status {};
    // Asks about the descriptor, not the path, so the answer concerns the very file that will be
    // read.
    if (::fstat(descriptor, &status) != 0) {
        // The text is made before the close, which could overwrite errno.
        setFailure(failure, path.string() + ": " + std::strerror(errno));
        ::close(descriptor);
        return std::nullopt;
    }
    if (const std::optional<std::string> problem = typeProblem(path, status.st_mode)) {
        setFailure(failure, *problem);
        ::close(descriptor);
        return std::nullopt;
    }
    // A regular file never blocks; reads behave as usual without the flag.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // The size is the one at opening; later growth does not change byteSize().
    return ReadOnlyFile(descriptor, path, static_cast<std::uint64_t>(status.st_size));
}

// -1 marks a file without a descriptor, so the moved-from object closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), filePath(std::move(other.filePath)), size(other.size) {
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test, assigning a file to itself would close its own descriptor.
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
        filePath = std::move(other.filePath);
        size = other.size;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

std::optional<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t count,
                                              std::string* failure) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0) {
            // May be less than `count`; 0 means the end of the file when `count` is not 0.
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            setFailure(failure, "cannot read " + filePath.string() + ": " + std::strerror(errno));
            return std::nullopt;
        }
    }
}

std::optional<std::string> regularFileProblem(const std::filesystem::path& path, LinkRule links) {
    std::string failure;
    // The opened file is a temporary and closes at once, so the answer holds for this moment only.
    if (!ReadOnlyFile::open(path, &failure, links)) {
        return failure;
    }
    return std::nullopt;
}

} // namespace kelvane
