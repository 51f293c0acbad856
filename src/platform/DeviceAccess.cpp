/*
 * Explains why a disk file cannot be read by opening it for a moment and turning the errno into
 * words. The checks on reading and permission share that trial open. The image check goes by stat
 * alone, so it judges type and size.
 */
#include "platform/DeviceAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// The errno of a trial open, or 0 when it succeeded; a failed open never leaves 0.
int openError(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

} // namespace

std::optional<std::string> readProblem(const std::filesystem::path& file) {
    const int error = openError(file);
    if (error == 0) {
        return std::nullopt;
    }
    return std::string(std::strerror(error));
}

std::optional<std::string> imageProblem(const std::filesystem::path& file) {
    // The type is read without opening the file; whether it can be read is told elsewhere.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const std::string name = "disk image " + file.string();
    if (S_ISDIR(status.st_mode)) {
        return name + " is a directory";
    }
    // Block devices pass before the size check because Linux reports their st_size as 0.
    if (S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        return name + " is not a regular file or a block device";
    }
    if (status.st_size == 0) {
        return name + " is empty";
    }
    return std::nullopt;
}

std::optional<std::string> diskReadProblem(const std::filesystem::path& file) {
    const int error = openError(file);
    if (error == 0) {
        return std::nullopt;
    }
    return diskReadProblemText(error);
}

std::string diskReadProblemText(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return "no read permission";
    case ENOENT:
        return "it does not exist";
    default:
        return std::strerror(errorNumber);
    }
}

// A file that does not exist gives false: the failure must be EACCES or EPERM.
bool isPermissionProblem(const std::filesystem::path& file) {
    const int error = openError(file);
    return error == EACCES || error == EPERM;
}

} // namespace kelvane
