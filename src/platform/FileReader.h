// A file read once from its start to its end: what a copy reads from, on disk or in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

class FileReader {
public:
    virtual ~FileReader() = default;

    // The length when the file was opened.
    virtual std::uint64_t byteSize() const = 0;
    // Up to `count` bytes from the current position; 0 at the end; nothing (with the reason)
    // on a read error.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t count,
                                            std::string* failure) = 0;
};

} // namespace kelvane
