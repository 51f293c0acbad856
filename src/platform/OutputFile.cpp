#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace kelvane {

std::optional<OutputFile> OutputFile::create(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string pattern =
        (folder / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // Output files are ordinary user files, not private temporaries.
    ::fchmod(descriptor, 0644);
    return OutputFile(target, pattern, descriptor);
}

OutputFile::OutputFile(std::filesystem::path target, std::filesystem::path temporary,
                       int descriptor)
    : targetPath(std::move(target)), temporaryPath(std::move(temporary)), fd(descriptor) {
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : targetPath(std::move(other.targetPath)), temporaryPath(std::move(other.temporaryPath)),
      fd(std::exchange(other.fd, -1)), failed(other.failed) {
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        targetPath = std::move(other.targetPath);
        temporaryPath = std::move(other.temporaryPath);
        fd = std::exchange(other.fd, -1);
        failed = other.failed;
    }
    return *this;
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        ::unlink(temporaryPath.c_str());
    }
}

bool OutputFile::write(std::string_view bytes) {
    if (fd < 0 || failed) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failed = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::commit() {
    if (fd < 0) {
        return false;
    }
    if (failed) {
        discard();
        return false;
    }
    const int descriptor = std::exchange(fd, -1);
    const bool closed = ::close(descriptor) == 0;
    if (!closed || ::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}

} // namespace kelvane
