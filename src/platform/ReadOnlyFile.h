// A file read from outside (an image, an IncrediMail file, an attachment), opened so that
// opening can never block or lead somewhere unexpected: it is opened without waiting (a FIFO
// would wait for a writer for ever) and checked to be a regular file before any byte is read.
// A directory, a device or a FIFO is refused with a reason that says which.
#pragma once

#include "platform/FileReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane {

enum class LinkRule {
    Follow, // a link the user named is followed to its file
    Refuse, // a link is refused: the file must be exactly where the path says
};

class ReadOnlyFile final : public FileReader {
public:
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path,
                                            std::string* failure = nullptr,
                                            LinkRule links = LinkRule::Follow);
    // The file `name` (a plain name) right in `folder`, where neither the folder nor the file
    // may be a link: what is read is exactly what lies in that folder.
    static std::optional<ReadOnlyFile> openInFolder(const std::filesystem::path& folder,
                                                    std::string_view name,
                                                    std::string* failure = nullptr);
    // The same in a folder already open as `folderFd` (kept open); `folder` names it in texts.
    static std::optional<ReadOnlyFile> openAt(int folderFd, const std::filesystem::path& folder,
                                              std::string_view name,
                                              std::string* failure = nullptr);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() override;

    std::optional<std::size_t> read(char* buffer, std::size_t count, std::string* failure) override;
    std::uint64_t byteSize() const override { return size; }
    int descriptor() const { return fd; }
    // Hands the descriptor over to the caller, who closes it; the file is closed here then.
    int releaseDescriptor() { return std::exchange(fd, -1); }

private:
    static std::optional<ReadOnlyFile> checked(int descriptor, const std::filesystem::path& path,
                                               std::string* failure);
    ReadOnlyFile(int descriptor, std::filesystem::path path, std::uint64_t size)
        : fd(descriptor), filePath(std::move(path)), size(size) {}

    int fd = -1;
    std::filesystem::path filePath;
    std::uint64_t size = 0;
};

// True for a name that stays right in the folder it is looked up in: not empty, not "." or
// "..", no '/', and no NUL, at which the system would cut the name short.
bool isNameInFolder(std::string_view name);

// Why the path cannot be read as a regular file, or nothing when it can ("is a directory",
// "is not a regular file", "is a link", or the system's error text, after the path).
std::optional<std::string> regularFileProblem(const std::filesystem::path& path,
                                              LinkRule links = LinkRule::Follow);

} // namespace kelvane
