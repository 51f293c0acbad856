#include "platform/ImageFormat.h"

#include "platform/SplitImagePieces.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// The bytes each container format starts with.
struct FormatMark {
    std::string_view bytes;
    ImageFormat format;
};
using namespace std::string_view_literals;
constexpr std::array<FormatMark, 7> headMarks = {{
    {"EVF\x09\x0d\x0a\xff\x00"sv, ImageFormat::Ewf}, // EWF segment (E01)
    {"EVF2\x0d\x0a\x81\x00"sv, ImageFormat::Ewf},    // EWF2 segment (Ex01)
    {"KDMV"sv, ImageFormat::Vmdk},                   // sparse extent with its descriptor
    {"# Disk DescriptorFile"sv, ImageFormat::Vmdk},  // descriptor naming its extents
    {"vhdxfile"sv, ImageFormat::Vhdx},               // VHDX file identifier
    {"conectix"sv, ImageFormat::Vhd},                // copy of the footer of a dynamic VHD
    {"AFF10\x0d\x0a\x00"sv, ImageFormat::Aff},       // AFF segment file
}};
// A fixed VHD is raw sectors followed by its 512-byte footer.
constexpr std::string_view vhdFooterMark = "conectix";
constexpr std::size_t headBytes = 512;
constexpr std::size_t tailBytes = 512;

bool startsWith(std::span<const std::byte> bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && std::memcmp(bytes.data(), mark.data(), mark.size()) == 0;
}

// Reads up to `count` bytes at `offset`; fewer when the file is shorter or a read fails.
std::size_t readUpTo(int fd, std::uint64_t offset, std::byte* target, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, target + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace

std::string_view imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Raw:
        return "raw";
    case ImageFormat::SplitRaw:
        return "split raw";
    case ImageFormat::Ewf:
        return "E01";
    case ImageFormat::Vmdk:
        return "VMDK";
    case ImageFormat::Vhd:
        return "VHD";
    case ImageFormat::Vhdx:
        return "VHDX";
    case ImageFormat::Aff:
        return "AFF";
    }
    return "raw";
}

ImageFormat formatOfBytes(std::span<const std::byte> head, std::span<const std::byte> tail) {
    for (const FormatMark& mark : headMarks) {
        if (startsWith(head, mark.bytes)) {
            return mark.format;
        }
    }
    return startsWith(tail, vhdFooterMark) ? ImageFormat::Vhd : ImageFormat::Raw;
}

ImageFormat detectImageFormat(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return ImageFormat::Raw;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd); // a block device is read as it is
        return ImageFormat::Raw;
    }
    std::array<std::byte, headBytes> head{};
    std::array<std::byte, tailBytes> tail{};
    const std::size_t headRead = readUpTo(fd, 0, head.data(), head.size());
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::size_t tailRead =
        size >= tailBytes ? readUpTo(fd, size - tailBytes, tail.data(), tail.size()) : 0;
    ::close(fd);
    const ImageFormat format =
        formatOfBytes(std::span(head).first(headRead), std::span(tail).first(tailRead));
    if (format != ImageFormat::Raw) {
        return format;
    }
    if (isFirstSplitPieceName(file) && hasLaterSplitPiece(file)) {
        return ImageFormat::SplitRaw; // even with its second piece missing: reading says so
    }
    return ImageFormat::Raw;
}

} // namespace kelvane
