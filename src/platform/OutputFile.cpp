#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

bool copyFileCompletely(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::string& failure) {
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        failure = "cannot open " + source.string() + ": " + std::strerror(errno);
        return false;
    }
    std::optional<OutputFile> output = OutputFile::create(target);
    if (!output) {
        failure = "cannot create " + target.string() + ": " + std::strerror(errno);
        ::close(input);
        return false;
    }
    constexpr std::size_t pieceBytes = 1 << 20;
    std::vector<char> piece(pieceBytes);
    bool copied = true;
    for (;;) {
        const ssize_t got = ::read(input, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failure = "cannot read " + source.string() + ": " + std::strerror(errno);
            copied = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!output->write(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            failure = "cannot write " + target.string() + ": " + std::strerror(errno);
            copied = false;
            break;
        }
    }
    ::close(input);
    if (copied && !output->commit()) {
        failure = "cannot complete " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    return copied;
}

} // namespace kelvane
