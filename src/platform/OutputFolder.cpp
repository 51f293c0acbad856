#include "platform/OutputFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvane {

namespace {

void setFailure(std::string* failure, std::string text) {
    if (failure != nullptr) {
        *failure = std::move(text);
    }
}

} // namespace

bool isSingleLevelName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<OutputFolder> OutputFolder::open(const std::filesystem::path& folder,
                                               std::string* failure) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        setFailure(failure,
                   "cannot open the folder " + folder.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    return OutputFolder(descriptor, folder);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd(std::exchange(other.fd, -1)), folderPath(std::move(other.folderPath)) {
}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
        folderPath = std::move(other.folderPath);
    }
    return *this;
}

OutputFolder::~OutputFolder() {
    if (fd >= 0) {
        ::close(fd);
    }
}

std::optional<OutputFolder> OutputFolder::subfolder(std::string_view name, bool create,
                                                    std::string* failure) const {
    const std::filesystem::path path = folderPath / std::string(name);
    if (!isSingleLevelName(name)) {
        setFailure(failure, path.string() + " is not a plain folder name");
        return std::nullopt;
    }
    const std::string level(name);
    if (create && ::mkdirat(fd, level.c_str(), 0777) != 0 && errno != EEXIST) {
        setFailure(failure,
                   "cannot create the folder " + path.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const int descriptor =
        ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        struct stat status {};
        const bool isLink = ::fstatat(fd, level.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(status.st_mode);
        setFailure(failure, isLink ? path.string() + " is a link; nothing is written through it"
                                   : "cannot open the folder " + path.string() + ": " +
                                         std::strerror(error));
        return std::nullopt;
    }
    return OutputFolder(descriptor, path);
}

std::optional<OutputFile> OutputFolder::createFile(std::string_view name, std::string* failure,
                                                   ExistingTarget existing) const {
    const std::filesystem::path target = folderPath / std::string(name);
    if (!isSingleLevelName(name)) {
        setFailure(failure, target.string() + " is not a plain file name");
        return std::nullopt;
    }
    const int descriptor = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        setFailure(failure, "cannot create " + target.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    return OutputFile::createIn(descriptor, target, failure, existing);
}

bool OutputFolder::holds(std::string_view name) const {
    struct stat status {};
    return isSingleLevelName(name) &&
           ::fstatat(fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace kelvane
