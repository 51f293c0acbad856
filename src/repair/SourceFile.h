// A file the repair reads (message index, message file, address book, attachment): opened for
// reading only, read at 64-bit offsets, searched for short byte patterns in bounded chunks.
// The contents are untrusted; every read is clamped to the file's current length.
#pragma once

#include "platform/DeviceTransport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Where a failed read was, so that a front end can say so.
struct ReadFailure {
    std::uint64_t byteOffset = 0;
};

struct FindResult {
    std::optional<std::uint64_t> byteOffset; // where the pattern starts, when found
    std::optional<ReadFailure> failure;      // set when a read failed before the search ended
};

class SourceFile {
public:
    // Nothing, with the reason in `failure`, when the file cannot be opened for reading or is
    // no regular file (a FIFO would block, a directory or a device is no IncrediMail file).
    static std::optional<SourceFile> open(const std::filesystem::path& file,
                                          std::string* failure = nullptr);
    // Reads through a device that is already open (tests read through faulty ones).
    explicit SourceFile(std::unique_ptr<OpenDevice> device);

    // The length when the file was opened; 0 when the file cannot tell. The repair only reads
    // files that nothing writes meanwhile; a file that shrinks gives read errors.
    std::uint64_t length() const;

    // Reads up to destination.size() bytes from `byteOffset`, fewer at the end of the file.
    // The number of bytes read, or nothing on a read error.
    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> destination);

    // The first place at or after `from` where `pattern` lies wholly before `limit` (and
    // before the end of the file).
    FindResult find(std::string_view pattern, std::uint64_t from, std::uint64_t limit);

private:
    std::unique_ptr<OpenDevice> device;
    std::uint64_t fileLength = 0;
    // Reads one chunk from `byteOffset` (fewer at the end of the file) into the buffer, or at
    // least `neededLength` bytes when the whole chunk cannot be read.
    bool fillBuffer(std::uint64_t byteOffset, std::uint64_t neededLength);

    std::vector<std::byte> searchBuffer;
    std::uint64_t bufferStart = 0; // file offset of searchBuffer[0]
    std::size_t bufferLength = 0;  // bytes of searchBuffer that hold the file
};

} // namespace kelvane
