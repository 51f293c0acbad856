/*
 * Holds an exclusive lock on a folder through an open descriptor. FolderLock::take opens the
 * folder and asks for the lock without waiting; the descriptor then stands for the lock, moves
 * hand it on and leave -1 behind, and the destructor closes it.
 */
#include "platform/FolderLock.h"

#include "platform/FailureText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace kelvane {

std::optional<FolderLock> FolderLock::take(const std::filesystem::path& folder,
                                           std::string* failure) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        setFailure(failure, std::strerror(errno));
        return std::nullopt;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Closing may overwrite errno, which still has to tell a held lock from other failures.
        const int error = errno;
        ::close(descriptor);
        setFailure(failure,
                   error == EWOULDBLOCK ? "another run is writing into it" : std::strerror(error));
        return std::nullopt;
    }
    return FolderLock(descriptor);
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)) {
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // A lock already held here is released before the other one is taken over.
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (descriptor >= 0) {
        ::close(descriptor); // closing lets the lock go
    }
}

} // namespace kelvane
