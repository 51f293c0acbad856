// An output file that appears complete or not at all: the bytes go to a hidden temporary file
// beside the target, and commit() renames it onto the target. A file dropped before commit()
// (a stop, a failed write) leaves nothing behind, not even the temporary file. The temporary
// name has a fixed short length, so any name the folder accepts can be written. Files are
// created with the user's umask, like any file the user makes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

class ReadOnlyFile;

// What commit() does when the target name is taken.
enum class ExistingTarget {
    Replace, // a file there is replaced; a link or a folder there is refused
    Keep,    // anything there is kept and the commit fails
};

class OutputFile {
public:
    // Opens the temporary file in the target's folder (a link as that folder is followed; the
    // file itself is never written through a link). Nothing, with the reason in `failure`,
    // when the folder cannot take it.
    static std::optional<OutputFile> create(const std::filesystem::path& target,
                                            std::string* failure = nullptr,
                                            ExistingTarget existing = ExistingTarget::Replace);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False once any write has failed; later writes are ignored.
    bool write(std::string_view bytes);
    bool write(const std::byte* bytes, std::size_t count) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes), count));
    }
    bool write(std::span<const std::byte> bytes) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Flushes, closes and renames onto the target. False (and no target written) when any
    // write, the flush or the rename failed, or the target name is taken in a way the file
    // may not replace; the reason, with the system's error text, goes to `failure`.
    bool commit(std::string* failure = nullptr);

    const std::filesystem::path& target() const { return targetPath; }

private:
    friend class OutputFolder;
    static std::optional<OutputFile> createIn(int folder, const std::filesystem::path& target,
                                              std::string* failure, ExistingTarget existing);
    OutputFile(int folder, std::filesystem::path target, std::string temporaryName, int descriptor,
               ExistingTarget existing);
    void discard();
    void closeFolder();

    int folderFd = -1;
    std::filesystem::path targetPath;
    std::string temporaryName; // in the target's folder
    int fd = -1;
    ExistingTarget existing = ExistingTarget::Replace;
    int writeError = 0; // errno of the first failed write
};

// Copies what is left of `input` into `output` and commits it: the copy appears complete or
// not at all. False, with the reason, when a read, a write or the commit failed.
bool copyFileCompletely(ReadOnlyFile& input, OutputFile& output, std::string& failure);

} // namespace kelvane
