/*
 * The extent names listed in a VMDK are collected, and the first one that fails the checks is
 * reported as a message naming the image. vmdkExtentProblem opens the file and descriptorText
 * fetches the descriptor, either from the place a sparse header gives or from the file as a whole.
 * vmdkExtentNames then picks out the quoted names, which are tested in order.
 */
#include "platform/VmdkDescriptor.h"

#include "platform/ReadOnlyFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// Sparse extent header, little-endian:
//   0   4  "KDMV"
//   28  8  descriptor offset, in sectors
//   36  8  descriptor size, in sectors
constexpr std::string_view sparseMagic = "KDMV";
constexpr std::size_t descriptorOffsetField = 28;
constexpr std::size_t descriptorSizeField = 36;
// The header is read just far enough to take in the size field, which ends at 36 + 8 = 44.
constexpr std::size_t sparseHeaderBytes = 44;
constexpr std::uint64_t vmdkSectorBytes = 512;
constexpr std::array<std::string_view, 3> extentAccessWords = {"RW ", "RDONLY ", "NOACCESS "};

// Runs from the last byte down, so that bytes[0] ends up lowest: 00 02 followed by six zeros gives
// 0x0200, or 512.
std::uint64_t little64(const std::byte* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | std::to_integer<std::uint64_t>(bytes[i]);
    }
    return value;
}

// pread may return less than asked, so it is repeated until `count` is reached. End of file and
// errors both end the loop, and a result shorter than `count` is the only sign of either.
std::string readRange(int fd, std::uint64_t offset, std::size_t count) {
    std::string text(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, text.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

// The descriptor text of a sparse extent (embedded) or of a descriptor file (the file itself).
std::optional<std::string> descriptorText(int fd, std::string* problem) {
    const std::string header = readRange(fd, 0, sparseHeaderBytes);
    if (!header.starts_with(sparseMagic)) {
        // One byte more than the limit is asked for: getting 65537 bytes shows that the file is
        // over 65536 without reading the rest.
        std::string text = readRange(fd, 0, maxVmdkDescriptorBytes + 1);
        if (text.size() > maxVmdkDescriptorBytes) {
            *problem = "its descriptor is larger than any descriptor";
            return std::nullopt;
        }
        return text;
    }
    // The magic can match in a file too short for both fields; one of 40 bytes would hold only
    // half of the size field.
    if (header.size() < sparseHeaderBytes) {
        *problem = "its header is cut short";
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(header.data());
    const std::uint64_t offsetSectors = little64(bytes + descriptorOffsetField);
    const std::uint64_t sizeSectors = little64(bytes + descriptorSizeField);
    if (offsetSectors == 0 && sizeSectors == 0) {
        return std::string(); // no embedded descriptor: the extent is all there is
    }
    // Allows at most 65536 / 512 = 128 sectors of descriptor. The offset test keeps the
    // multiplication below from wrapping around.
    if (sizeSectors > maxVmdkDescriptorBytes / vmdkSectorBytes ||
        offsetSectors > UINT64_MAX / vmdkSectorBytes) {
        *problem = "its descriptor lies outside any sensible place";
        return std::nullopt;
    }
    return readRange(fd, offsetSectors * vmdkSectorBytes,
                     static_cast<std::size_t>(sizeSectors * vmdkSectorBytes));
}

// A name from the file as it may be shown in a one-line message.
std::string shownName(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        // Without the cast, a byte of a UTF-8 name would be negative where char is signed, and
        // would be replaced as if below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return shown;
}

} // namespace

std::vector<std::string> vmdkExtentNames(std::string_view descriptor) {
    std::vector<std::string> names;
    while (!descriptor.empty()) {
        const std::size_t end = descriptor.find('\n');
        std::string_view line = descriptor.substr(0, end);
        // The last line may lack a newline; `end` is then npos and the rest is dropped, which ends
        // the loop.
        descriptor.remove_prefix(end == std::string_view::npos ? descriptor.size() : end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        bool isExtent = false;
        // The access words include their trailing space, so a line starting with "RWX" does not
        // match "RW ".
        for (const std::string_view word : extentAccessWords) {
            isExtent = isExtent || line.starts_with(word);
        }
        const std::size_t open = line.find('"');
        // In `RW 2048 SPARSE "disk.vmdk"` the quotes stand at 15 and 25, so the name is the 9
        // characters from 16. A line without a closing quote gives no name.
        const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (isExtent && close != std::string_view::npos) {
            names.emplace_back(line.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

std::optional<std::string> vmdkExtentProblem(const std::filesystem::path& file) {
    const std::string name = "the VMDK image " + file.string();
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return name + " cannot be opened: " + std::strerror(errno);
    }
    std::string problem;
    const std::optional<std::string> text = descriptorText(fd, &problem);
    ::close(fd);
    if (!text) {
        return name + " cannot be read: " + problem;
    }
    for (const std::string& extent : vmdkExtentNames(*text)) {
        // A backslash is refused in addition to the name check, so `sub\disk.vmdk` is reported.
        if (!isNameInFolder(extent) || extent.find('\\') != std::string::npos) {
            return name + " names an extent file outside its folder (" + shownName(extent) + ")";
        }
        // Only the presence of a problem counts here; its text is not passed on. For an image
        // given as a bare file name parent_path() is empty, so the extent is looked up in the
        // working directory, like the image itself.
        if (regularFileProblem(file.parent_path() / extent, LinkRule::Refuse)) {
            return name + " names an extent file that is not a regular file beside it (" +
                   shownName(extent) + ")";
        }
    }
    return std::nullopt;
}

} // namespace kelvane
