/*
 * Writes output files so that the final name appears only after the content has been written and
 * closed without error. A folder is opened once and then used through its descriptor: createFileIn
 * creates a temporary file in it, DiskFile gathers and writes the bytes, and commit flushes,
 * closes, checks the target again and renames. A DiskFile destroyed before commit removes its
 * temporary file. The first write error is remembered and makes later writes and the commit fail.
 */
#include "platform/DiskOutputs.h"

#include "platform/AnyLengthPath.h"
#include "platform/FailureText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvane {

namespace {

// Writes are gathered up to this size: a listing of short lines costs a system call per
// piece, not per line.
constexpr std::size_t gatherBytes = 64 * 1024;

std::string systemError(int error) {
    return std::strerror(error);
}

// ".kv" and eight letters or digits: short and fixed, whatever the final name.
std::string temporaryNameCandidate() {
    // Calls within one clock tick get different seeds through the counter. The name need not be
    // unique, because createFileIn opens it exclusively and tries another one on a collision.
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
    // The link itself is examined, not what it points to, so even a dangling link is found and
    // refused below. Any failure to look counts as absence, not only a missing name.
    if (::fstatat(folder, target.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt; // nothing there yet
    }
    if (S_ISLNK(status.st_mode)) {
        return target.string() + " is a link; nothing is written through it";
    }
    if (S_ISDIR(status.st_mode)) {
        return target.string() + " is a folder";
    }
    // Links and folders are refused in both modes, so they come first. Keep then refuses whatever
    // else exists, which leaves the regular-file test below to matter only for Replace.
    if (existing == ExistingTarget::Keep) {
        return target.string() + " already exists";
    }
    if (!S_ISREG(status.st_mode)) {
        return target.string() + " is not a regular file";
    }
    return std::nullopt;
}

// Owns the temporary file and both descriptors. An `fd` of -1 means that the file is closed and
// that discard has nothing left to remove, which is how a committed file survives the destructor.
class DiskFile final : public FileSink {
public:
    DiskFile(int folder, std::filesystem::path target, std::string temporaryName, int descriptor,
             ExistingTarget existing)
        : folderFd(folder), targetPath(std::move(target)), temporaryName(std::move(temporaryName)),
          fd(descriptor), existing(existing) {}
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile() override {
        // The folder must still be open here, as discard unlinks the temporary name through it.
        discard();
        ::close(folderFd);
    }

    bool write(std::string_view bytes) override {
        if (fd < 0 || writeError != 0) {
            return false;
        }
        // With 65000 bytes gathered, a piece of 1000 would make 66000, over 65536, so the 65000 go
        // out first. A piece of 65536 or more exceeds the limit whenever anything is pending, so
        // the direct write below cannot overtake earlier bytes.
        if (pending.size() + bytes.size() > gatherBytes && !flush()) {
            return false;
        }
        if (bytes.size() >= gatherBytes) {
            return writeAll(bytes); // large enough on its own
        }
        // True here means gathered, not written: an error may show up only in a later write or in
        // commit.
        pending.append(bytes);
        return true;
    }

    bool commit(std::string* failure) override {
        if (fd < 0) {
            setFailure(failure, "cannot complete " + targetPath.string() + ": it was not opened");
            return false;
        }
        // The result can be ignored because `writeError` keeps it, along with any failure of an
        // earlier write.
        flush();
        if (writeError != 0) {
            setFailure(failure,
                       "cannot write " + targetPath.string() + ": " + systemError(writeError));
            discard();
            return false;
        }
        // `fd` becomes -1 before the result is known, so a failed close is not repeated by
        // discard. The failure paths from here on therefore unlink the temporary file themselves,
        // saving errno first where it is still to be reported.
        if (::close(std::exchange(fd, -1)) != 0) {
            const int error = errno;
            ::unlinkat(folderFd, temporaryName.c_str(), 0);
            setFailure(failure, "cannot write " + targetPath.string() + ": " + systemError(error));
            return false;
        }
        // The target may have appeared or changed since createFileIn looked, possibly long ago for
        // a large file.
        if (const std::optional<std::string> refusal =
                targetRefusal(folderFd, targetPath, existing)) {
            ::unlinkat(folderFd, temporaryName.c_str(), 0);
            setFailure(failure, *refusal);
            return false;
        }
        if (!rename()) {
            const int error = errno;
            ::unlinkat(folderFd, temporaryName.c_str(), 0);
            setFailure(failure,
                       "cannot complete " + targetPath.string() + ": " + systemError(error));
            return false;
        }
        return true;
    }

private:
    bool flush() {
        // With nothing gathered the answer still reflects an earlier error, so a failed file does
        // not look good again.
        if (pending.empty() || writeError != 0) {
            return writeError == 0;
        }
        const bool written = writeAll(pending);
        pending.clear();
        return written;
    }

    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            // A signal before any byte was written is no failure; the same bytes are tried again.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // A write that takes nothing sets no errno. It is recorded as a full disk, since a
                // `writeError` of 0 would mean success.
                writeError = written < 0 ? errno : ENOSPC;
                return false;
            }
            // A write may take only part: if 40000 of 65536 bytes went out, the next round offers
            // the remaining 25536.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool rename() {
        const std::string nameText = targetPath.filename().string();
        const char* name = nameText.c_str();
        if (existing == ExistingTarget::Replace) {
            return ::renameat(folderFd, temporaryName.c_str(), folderFd, name) == 0;
        }
        // The kernel checks and renames in one step, so a file that appears after the check in
        // commit is not overwritten under Keep.
        if (::renameat2(folderFd, temporaryName.c_str(), folderFd, name, RENAME_NOREPLACE) == 0) {
            return true;
        }
        // Only these two errors lead to the fallback. Others, such as EEXIST, are real failures,
        // and commit reads their errno.
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        // A file system without the no-replace rename: a hard link fails the same way.
        if (::linkat(folderFd, temporaryName.c_str(), folderFd, name, 0) != 0) {
            return false;
        }
        ::unlinkat(folderFd, temporaryName.c_str(), 0);
        return true;
    }

    void discard() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
            ::unlinkat(folderFd, temporaryName.c_str(), 0);
        }
    }

    int folderFd;
    std::filesystem::path targetPath;
    std::string temporaryName; // in the target's folder
    int fd;
    ExistingTarget existing;
    int writeError = 0;  // errno of the first failed write
    std::string pending; // gathered, not yet written
};

// Opens the temporary file for `target` in the folder `folder`, which it takes over.
std::unique_ptr<FileSink> createFileIn(int folder, const std::filesystem::path& target,
                                       ExistingTarget existing, std::string* failure) {
    // Refusing now spares the caller from writing a whole file that could not be completed. Each
    // way out either closes `folder` or hands it to the DiskFile.
    if (const std::optional<std::string> refusal = targetRefusal(folder, target, existing)) {
        ::close(folder);
        setFailure(failure, *refusal);
        return nullptr;
    }
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string temporary = temporaryNameCandidate();
        // O_EXCL makes the open fail if the name exists, so another file is never reused or
        // truncated.
        const int descriptor = ::openat(folder, temporary.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return std::make_unique<DiskFile>(folder, target, std::move(temporary), descriptor,
                                              existing);
        }
        // Only a taken name is worth another try; the text is built before the folder is closed,
        // which could change errno.
        if (errno != EEXIST) {
            setFailure(failure, "cannot create " + target.string() + ": " + systemError(errno));
            ::close(folder);
            return nullptr;
        }
    }
    setFailure(failure, "cannot create " + target.string() + ": no free temporary name");
    ::close(folder);
    return nullptr;
}

// Keeps one folder open and reaches its entries by name relative to the descriptor; the `path`
// arguments of its methods serve only for messages.
class DiskFolder final : public FolderSink {
public:
    explicit DiskFolder(int descriptor) : fd(descriptor) {}
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;
    ~DiskFolder() override { ::close(fd); }

    std::unique_ptr<FolderSink> subfolder(std::string_view name, const std::filesystem::path& path,
                                          bool create, std::string* failure) const override {
        const std::string level(name);
        // An existing entry passes here whatever it is; the open below then accepts only a real
        // folder.
        if (create && ::mkdirat(fd, level.c_str(), 0777) != 0 && errno != EEXIST) {
            setFailure(failure,
                       "cannot create the folder " + path.string() + ": " + systemError(errno));
            return nullptr;
        }
        const int descriptor =
            ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) {
            // The lookup below may overwrite errno, so the open's error is saved for the message.
            const int error = errno;
            struct stat status {};
            const bool isLink = ::fstatat(fd, level.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(status.st_mode);
            setFailure(failure, isLink ? path.string() + " is a link; nothing is written through it"
                                       : "cannot open the folder " + path.string() + ": " +
                                             systemError(error));
            return nullptr;
        }
        return std::make_unique<DiskFolder>(descriptor);
    }

    std::unique_ptr<FileSink> createFile(std::string_view, const std::filesystem::path& target,
                                         ExistingTarget existing,
                                         std::string* failure) const override {
        // The file closes its folder descriptor when it goes, so it gets a duplicate and may
        // outlive this object.
        const int descriptor = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0) {
            setFailure(failure, "cannot create " + target.string() + ": " + systemError(errno));
            return nullptr;
        }
        return createFileIn(descriptor, target, existing, failure);
    }

    bool holds(std::string_view name) const override {
        struct stat status {};
        // A link counts as present even when its target is missing.
        return ::fstatat(fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool remove(std::string_view name, const std::filesystem::path& path,
                std::string* failure) const override {
        const std::string level(name);
        struct stat status {};
        // unlinkat removes a folder only with AT_REMOVEDIR, and then only an empty one. A link to
        // a folder is not a folder here, so the link itself is removed.
        const bool isFolder = ::fstatat(fd, level.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISDIR(status.st_mode);
        if (::unlinkat(fd, level.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0) {
            setFailure(failure, "cannot remove " + path.string() + ": " + systemError(errno));
            return false;
        }
        return true;
    }

private:
    int fd;
};

} // namespace

std::unique_ptr<FolderSink> openDiskFolder(const std::filesystem::path& folder,
                                           std::string* failure) {
    const int descriptor = openAnyLength(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        setFailure(failure,
                   "cannot open the folder " + folder.string() + ": " + systemError(errno));
        return nullptr;
    }
    return std::make_unique<DiskFolder>(descriptor);
}

std::unique_ptr<FileSink> createDiskFile(const std::filesystem::path& target,
                                         ExistingTarget existing, std::string* failure) {
    // A bare name such as "report.txt" has no parent path and goes into the current folder.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const int folderFd = openAnyLength(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        setFailure(failure,
                   "cannot open the folder " + folder.string() + ": " + systemError(errno));
        return nullptr;
    }
    return createFileIn(folderFd, target, existing, failure);
}

} // namespace kelvane
