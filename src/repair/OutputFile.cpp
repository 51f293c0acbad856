/*
 * Buffers bytes through a stdio stream into a temporary sibling of the target and renames it on
 * commit. A non-null stream marks an output that is still open: commit, discard and a move each
 * clear it, so the destructor removes only unfinished work.
 */
#include "repair/OutputFile.h"

namespace kelvane {

// Staying in the target's folder lets commit finish with a plain rename: "out/a.eml" is written as
// "out/.a.eml.kvpart".
std::filesystem::path temporaryOutputPath(const std::filesystem::path& finalPath) {
    // Hidden and with an extension of its own, so that nobody mistakes it for a finished file.
    return finalPath.parent_path() / ("." + finalPath.filename().string() + ".kvpart");
}

std::optional<OutputFile> OutputFile::create(const std::filesystem::path& finalPath) {
    if (!finalPath.has_filename()) {
        return std::nullopt;
    }
    std::filesystem::path temporary = temporaryOutputPath(finalPath);
    std::FILE* stream = std::fopen(temporary.c_str(), "wb");
    if (stream == nullptr) {
        return std::nullopt;
    }
    return OutputFile(stream, std::move(temporary), finalPath);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : stream(other.stream), temporary(std::move(other.temporary)), target(std::move(other.target)),
      failed(other.failed) {
    // Without this, both destructors would close the same stream.
    other.stream = nullptr;
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::write(std::span<const std::byte> bytes) {
    if (stream == nullptr || failed) {
        return false;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        // Sticky: later writes are refused, so no output with a gap can be committed.
        failed = true;
    }
    return !failed;
}

bool OutputFile::write(std::string_view text) {
    return write(std::as_bytes(std::span(text.data(), text.size())));
}

bool OutputFile::commit() {
    if (stream == nullptr) {
        return false;
    }
    // Closing flushes buffered bytes, so a full disk may show only here; the rename must wait for
    // it.
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    std::error_code error;
    if (failed || !closed) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (stream == nullptr) {
        return;
    }
    std::fclose(stream);
    stream = nullptr;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

} // namespace kelvane
