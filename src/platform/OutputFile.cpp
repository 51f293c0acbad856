#include "platform/OutputFile.h"

#include "platform/OutputFolder.h"
#include "platform/ReadOnlyFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelvane {

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

void setFailure(std::string* failure, std::string text) {
    if (failure != nullptr) {
        *failure = std::move(text);
    }
}

// ".kv" and eight letters or digits: short and fixed, whatever the final name.
std::string temporaryNameCandidate() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".kv";
    for (int i = 0; i < 8; ++i) {
        name.push_back(letters[seed % letters.size()]);
        seed /= letters.size();
        seed ^= seed << 13;
        seed ^= seed >> 7;
    }
    return name + ".part";
}

// Why `name` in the folder may not be written, or nothing when it may.
std::optional<std::string> targetRefusal(int folder, const std::filesystem::path& target,
                                         ExistingTarget existing) {
    struct stat status {};
    if (::fstatat(folder, target.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt; // nothing there yet
    }
    if (S_ISLNK(status.st_mode)) {
        return target.string() + " is a link; nothing is written through it";
    }
    if (S_ISDIR(status.st_mode)) {
        return target.string() + " is a folder";
    }
    if (existing == ExistingTarget::Keep) {
        return target.string() + " already exists";
    }
    if (!S_ISREG(status.st_mode)) {
        return target.string() + " is not a regular file";
    }
    return std::nullopt;
}

} // namespace

std::optional<OutputFile> OutputFile::create(const std::filesystem::path& target,
                                             std::string* failure, ExistingTarget existing) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        setFailure(failure,
                   "cannot open the folder " + folder.string() + ": " + systemError(errno));
        return std::nullopt;
    }
    return createIn(folderFd, target, failure, existing);
}

std::optional<OutputFile> OutputFile::createIn(int folder, const std::filesystem::path& target,
                                               std::string* failure, ExistingTarget existing) {
    if (const std::optional<std::string> refusal = targetRefusal(folder, target, existing)) {
        ::close(folder);
        setFailure(failure, *refusal);
        return std::nullopt;
    }
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string temporary = temporaryNameCandidate();
        const int descriptor = ::openat(folder, temporary.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return OutputFile(folder, target, std::move(temporary), descriptor, existing);
        }
        if (errno != EEXIST) {
            setFailure(failure, "cannot create " + target.string() + ": " + systemError(errno));
            ::close(folder);
            return std::nullopt;
        }
    }
    setFailure(failure, "cannot create " + target.string() + ": no free temporary name");
    ::close(folder);
    return std::nullopt;
}

OutputFile::OutputFile(int folder, std::filesystem::path target, std::string temporaryName,
                       int descriptor, ExistingTarget existing)
    : folderFd(folder), targetPath(std::move(target)), temporaryName(std::move(temporaryName)),
      fd(descriptor), existing(existing) {
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : folderFd(std::exchange(other.folderFd, -1)), targetPath(std::move(other.targetPath)),
      temporaryName(std::move(other.temporaryName)), fd(std::exchange(other.fd, -1)),
      existing(other.existing), writeError(other.writeError) {
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        closeFolder();
        folderFd = std::exchange(other.folderFd, -1);
        targetPath = std::move(other.targetPath);
        temporaryName = std::move(other.temporaryName);
        fd = std::exchange(other.fd, -1);
        existing = other.existing;
        writeError = other.writeError;
    }
    return *this;
}

OutputFile::~OutputFile() {
    discard();
    closeFolder();
}

void OutputFile::discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        ::unlinkat(folderFd, temporaryName.c_str(), 0);
    }
}

void OutputFile::closeFolder() {
    if (folderFd >= 0) {
        ::close(folderFd);
        folderFd = -1;
    }
}

bool OutputFile::write(std::string_view bytes) {
    if (fd < 0 || writeError != 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            writeError = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::commit(std::string* failure) {
    if (fd < 0) {
        setFailure(failure, "cannot complete " + targetPath.string() + ": it was not opened");
        return false;
    }
    if (writeError != 0) {
        setFailure(failure, "cannot write " + targetPath.string() + ": " + systemError(writeError));
        discard();
        return false;
    }
    if (::close(std::exchange(fd, -1)) != 0) {
        const int error = errno;
        ::unlinkat(folderFd, temporaryName.c_str(), 0);
        setFailure(failure, "cannot write " + targetPath.string() + ": " + systemError(error));
        return false;
    }
    if (const std::optional<std::string> refusal = targetRefusal(folderFd, targetPath, existing)) {
        ::unlinkat(folderFd, temporaryName.c_str(), 0);
        setFailure(failure, *refusal);
        return false;
    }
    const std::string nameText = targetPath.filename().string();
    const char* name = nameText.c_str();
    int renamed = 0;
    if (existing == ExistingTarget::Keep) {
        renamed = ::renameat2(folderFd, temporaryName.c_str(), folderFd, name, RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails the same way.
            renamed = ::linkat(folderFd, temporaryName.c_str(), folderFd, name, 0);
            if (renamed == 0) {
                ::unlinkat(folderFd, temporaryName.c_str(), 0);
            }
        }
    } else {
        renamed = ::renameat(folderFd, temporaryName.c_str(), folderFd, name);
    }
    if (renamed != 0) {
        const int error = errno;
        ::unlinkat(folderFd, temporaryName.c_str(), 0);
        setFailure(failure, "cannot complete " + targetPath.string() + ": " + systemError(error));
        return false;
    }
    return true;
}

bool copyFileCompletely(ReadOnlyFile& input, OutputFile& output, std::string& failure) {
    constexpr std::size_t pieceBytes = 1 << 20;
    std::vector<char> piece(pieceBytes);
    for (;;) {
        const std::optional<std::size_t> got = input.read(piece.data(), piece.size(), &failure);
        if (!got) {
            return false;
        }
        if (*got == 0) {
            break;
        }
        if (!output.write(std::string_view(piece.data(), *got))) {
            break; // the commit names the write error
        }
    }
    return output.commit(&failure);
}

} // namespace kelvane
