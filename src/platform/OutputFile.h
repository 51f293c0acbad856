// An output file that appears complete or not at all: the bytes go to a hidden temporary file
// beside the target, and commit() renames it over the target. A file dropped before commit()
// (a stop, a failed write) leaves nothing behind, not even the temporary file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace kelvane {

class OutputFile {
public:
    // Opens the temporary file in the target's folder; nothing when the folder cannot take it.
    static std::optional<OutputFile> create(const std::filesystem::path& target);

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
    // Flushes, closes and renames onto the target, replacing any file there. False (and no
    // target written) when any write, the flush or the rename failed.
    bool commit();

    const std::filesystem::path& target() const { return targetPath; }

private:
    OutputFile(std::filesystem::path target, std::filesystem::path temporary, int descriptor);
    void discard();

    std::filesystem::path targetPath;
    std::filesystem::path temporaryPath;
    int fd = -1;
    bool failed = false;
};

// Copies `source` to `target` through an OutputFile: the copy appears complete, replacing any
// file there, or not at all. False with a reason when it could not be made.
bool copyFileCompletely(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::string& failure);

} // namespace kelvane
