// An output that is complete or absent: the bytes go to a temporary file beside the final
// name, which takes the final name only when everything was written. A file that is dropped
// (a failed write, a stop, an exception) leaves nothing behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kelvane {

class OutputFile {
public:
    // Nothing when the temporary file cannot be created.
    static std::optional<OutputFile> create(const std::filesystem::path& finalPath);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False when the bytes could not all be written; the file is then spoilt and commit fails.
    bool write(std::span<const std::byte> bytes);
    bool write(std::string_view text);
    // Closes the file and gives it its final name, replacing a file of that name. False (and
    // nothing left behind) when any write or the close failed.
    bool commit();

    const std::filesystem::path& finalPath() const { return target; }

private:
    OutputFile(std::FILE* stream, std::filesystem::path temporary, std::filesystem::path target)
        : stream(stream), temporary(std::move(temporary)), target(std::move(target)) {}
    void discard();

    std::FILE* stream = nullptr;
    std::filesystem::path temporary;
    std::filesystem::path target;
    bool failed = false;
};

// The temporary name an output is written under until it is complete.
std::filesystem::path temporaryOutputPath(const std::filesystem::path& finalPath);

} // namespace kelvane
