// An output file that appears complete or not at all. On disk the bytes go to a hidden
// temporary file beside the target, and commit() renames it onto the target; a file dropped
// before commit() (a stop, a failed write) leaves nothing behind, not even the temporary file.
// The temporary name has a fixed short length, so any name the folder accepts can be written.
// Files are created with the user's umask, like any file the user makes. Writes are gathered
// in memory and reach the file in large pieces.
#pragma once

#include "platform/OutputSink.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

class FileReader;

class OutputFile {
public:
    // Opens the temporary file in the target's folder (a link as that folder is followed; the
    // file itself is never written through a link). Nothing, with the reason in `failure`,
    // when the folder cannot take it.
    static std::optional<OutputFile> create(const std::filesystem::path& target,
                                            std::string* failure = nullptr,
                                            ExistingTarget existing = ExistingTarget::Replace);
    // A file written through `sink` (an OutputFolder's); `target` names it in texts.
    OutputFile(std::filesystem::path target, std::unique_ptr<FileSink> sink);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False once any write has failed; later writes are ignored. A write gathered in memory
    // may fail only later; the commit then names the error.
    bool write(std::string_view bytes);
    bool write(const std::byte* bytes, std::size_t count) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes), count));
    }
    bool write(std::span<const std::byte> bytes) {
        return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Writes what is gathered, closes and renames onto the target. False (and no target
    // written) when any write, the flush or the rename failed, or the target name is taken in
    // a way the file may not replace; the reason, with the system's error text, goes to
    // `failure`.
    bool commit(std::string* failure = nullptr);

    const std::filesystem::path& target() const { return targetPath; }

private:
    std::filesystem::path targetPath;
    std::unique_ptr<FileSink> sink; // none once committed
};

// Copies what is left of `input` into `output` and commits it: the copy appears complete or
// not at all. False, with the reason, when a read, a write or the commit failed.
bool copyFileCompletely(FileReader& input, OutputFile& output, std::string& failure);

} // namespace kelvane
