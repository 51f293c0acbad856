#include "platform/DeviceAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelvane {

namespace {

int openError(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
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

bool isPermissionProblem(const std::filesystem::path& file) {
    const int error = openError(file);
    return error == EACCES || error == EPERM;
}

} // namespace kelvane
