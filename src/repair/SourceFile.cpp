#include "repair/SourceFile.h"

#include "platform/DeviceMap.h"
#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

// Searches read this much at a time; consecutive chunks overlap by the pattern's length less
// one, so that no occurrence is split between two chunks.
constexpr std::size_t searchChunkSize = 256 * 1024;
// Reads up to this size go through the chunk buffer; larger ones go straight to the file.
constexpr std::size_t smallReadLimit = 64 * 1024;

// Candidates of the pattern's last byte that turn out wrong before the search gives up on
// that byte and runs a general substring search over the rest.
constexpr int maxFalseCandidates = 64;

// The first occurrence of `pattern` in `bytes`. The patterns searched for end in a byte that
// is rare in mail bodies (a quote, a dot), so looking for that byte first with memchr is
// several times faster than a general search; where it is common, the general one takes over.
const std::byte* findInBytes(const std::byte* bytes, std::size_t length, std::string_view pattern) {
    if (length < pattern.size()) {
        return nullptr;
    }
    const std::size_t lead = pattern.size() - 1;
    const int last = static_cast<unsigned char>(pattern.back());
    std::size_t from = lead; // where the pattern's last byte may first stand
    for (int falseCandidates = 0; falseCandidates < maxFalseCandidates; ++falseCandidates) {
        const void* hit = std::memchr(bytes + from, last, length - from);
        if (hit == nullptr) {
            return nullptr;
        }
        const std::byte* start = static_cast<const std::byte*>(hit) - lead;
        if (std::memcmp(start, pattern.data(), lead) == 0) {
            return start;
        }
        from = static_cast<std::size_t>(static_cast<const std::byte*>(hit) - bytes) + 1;
        if (from >= length) {
            return nullptr;
        }
    }
    const std::size_t startFrom = from - lead;
    return static_cast<const std::byte*>(
        ::memmem(bytes + startFrom, length - startFrom, pattern.data(), pattern.size()));
}

} // namespace

std::optional<SourceFile> SourceFile::open(const std::filesystem::path& file,
                                           std::string* failure) {
    // The file read is the very file checked: its descriptor goes on to the reads.
    std::optional<ReadOnlyFile> checked = ReadOnlyFile::open(file, failure);
    if (!checked) {
        return std::nullopt;
    }
    return SourceFile(deviceOnDescriptor(checked->releaseDescriptor()));
}

SourceFile::SourceFile(std::unique_ptr<OpenDevice> openDevice)
    : device(std::move(openDevice)), fileLength(device->byteSize().value_or(0)) {
}

std::uint64_t SourceFile::length() const {
    return fileLength;
}

std::optional<std::size_t> SourceFile::readAt(std::uint64_t byteOffset,
                                              std::span<std::byte> destination) {
    if (byteOffset >= fileLength || destination.empty()) {
        return 0;
    }
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(destination.size(), fileLength - byteOffset));
    // Small reads (a header, a name, a size field) come from the chunk read last, which the
    // reads and searches of the next message usually share.
    if (count <= smallReadLimit) {
        const bool buffered = byteOffset >= bufferStart &&
                              byteOffset - bufferStart <= bufferLength &&
                              count <= bufferLength - (byteOffset - bufferStart);
        if (!buffered && !fillBuffer(byteOffset, count)) {
            return std::nullopt;
        }
        const std::size_t skip = static_cast<std::size_t>(byteOffset - bufferStart);
        std::copy_n(searchBuffer.begin() + static_cast<std::ptrdiff_t>(skip), count,
                    destination.begin());
        return count;
    }
    if (!device->readAt(byteOffset, destination.first(count))) {
        return std::nullopt;
    }
    return count;
}

FindResult SourceFile::find(std::string_view pattern, std::uint64_t from, std::uint64_t limit) {
    limit = std::min(limit, fileLength);
    if (pattern.empty() || pattern.size() > searchChunkSize || from >= limit ||
        limit - from < pattern.size()) {
        return {};
    }
    std::uint64_t searchFrom = from;
    while (limit - searchFrom >= pattern.size()) {
        // Searches walk forward through a file, so the chunk read last usually holds the start.
        if (searchFrom < bufferStart || searchFrom - bufferStart >= bufferLength) {
            if (!fillBuffer(searchFrom, limit - searchFrom)) {
                return {std::nullopt, ReadFailure{searchFrom}};
            }
        }
        const std::size_t skip = static_cast<std::size_t>(searchFrom - bufferStart);
        const std::size_t usable =
            static_cast<std::size_t>(std::min<std::uint64_t>(bufferLength, limit - bufferStart));
        if (usable - skip >= pattern.size()) {
            const std::byte* hit = findInBytes(searchBuffer.data() + skip, usable - skip, pattern);
            if (hit != nullptr) {
                return {bufferStart + static_cast<std::uint64_t>(
                                          static_cast<const std::byte*>(hit) - searchBuffer.data()),
                        std::nullopt};
            }
        }
        if (bufferStart + usable >= limit) {
            break;
        }
        // Go on where a pattern cut off by this chunk's end would start.
        searchFrom = std::max(searchFrom, bufferStart + usable - (pattern.size() - 1));
        if (!fillBuffer(searchFrom, limit - searchFrom)) {
            return {std::nullopt, ReadFailure{searchFrom}};
        }
    }
    return {};
}

bool SourceFile::fillBuffer(std::uint64_t byteOffset, std::uint64_t neededLength) {
    // No read goes past the file's end, so a small file needs no more than its length.
    const std::size_t chunkSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(searchChunkSize, fileLength));
    if (searchBuffer.size() != chunkSize) {
        searchBuffer.resize(chunkSize);
    }
    const std::uint64_t available = fileLength - std::min(byteOffset, fileLength);
    bufferStart = byteOffset;
    bufferLength = 0;
    // Reads ahead to a whole chunk, as the next searches and reads go on from here. When that
    // fails, an unreadable spot may lie ahead: read only what is needed now, so that the walk
    // gets as far as the file can be read.
    for (const std::uint64_t wanted : {std::uint64_t{searchChunkSize}, neededLength}) {
        const std::size_t count =
            static_cast<std::size_t>(std::min({wanted, available, std::uint64_t{searchChunkSize}}));
        if (device->readAt(byteOffset, std::span(searchBuffer).first(count))) {
            bufferLength = count;
            return true;
        }
    }
    return false;
}

} // namespace kelvane
