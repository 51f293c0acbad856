/*
 * An image is opened through libtsk and wrapped as a device whose size is capped at what the
 * image's files can back. openTskImage has a VMDK's extent names checked first, then opens the
 * library handle, which TskImageSource owns from there on. The headers are next read through a
 * separate plain stream to bound the media size. The source, that size and a window size finally
 * go to openImageWindows, which gives the device returned.
 */
#include "platform/TskImageDevice.h"

#include "platform/ImageCapacity.h"
#include "platform/ImageWindowDevice.h"
#include "platform/SplitImagePieces.h"
#include "platform/VmdkDescriptor.h"

#include <algorithm>
#include <fstream>
#include <tsk/libtsk.h>

namespace kelvane {

namespace {

TSK_IMG_TYPE_ENUM tskTypeOf(ImageFormat format) {
    switch (format) {
    case ImageFormat::Ewf:
        return TSK_IMG_TYPE_EWF_EWF;
    case ImageFormat::Vmdk:
        return TSK_IMG_TYPE_VMDK_VMDK;
    case ImageFormat::Vhd:
    case ImageFormat::Vhdx:
        return TSK_IMG_TYPE_VHD_VHD;
    case ImageFormat::Aff:
        return TSK_IMG_TYPE_AFF_ANY;
    case ImageFormat::Raw:
    case ImageFormat::SplitRaw:
        break;
    }
    return TSK_IMG_TYPE_RAW; // finds the further pieces of a split image beside the first
}

// Sole owner of the libtsk handle. Copying is deleted because a second copy would close the same
// handle again.
class TskImageSource final : public ImageLibrarySource {
public:
    explicit TskImageSource(TSK_IMG_INFO* image) : image(image) {}
    ~TskImageSource() override { tsk_img_close(image); }
    TskImageSource(const TskImageSource&) = delete;
    TskImageSource& operator=(const TskImageSource&) = delete;

    std::optional<std::size_t> read(std::uint64_t byteOffset,
                                    std::span<std::byte> destination) override {
        const ssize_t got =
            tsk_img_read(image, static_cast<TSK_OFF_T>(byteOffset),
                         reinterpret_cast<char*>(destination.data()), destination.size());
        // Zero is treated like an error, so a caller gets either at least one byte or nothing. A
        // short read is passed on with its own count.
        if (got <= 0) {
            tsk_error_reset(); // libtsk keeps its error per thread; nobody else reads it
            return std::nullopt;
        }
        return std::min(static_cast<std::size_t>(got), destination.size());
    }

private:
    TSK_IMG_INFO* image;
};

// Given to libtsk explicitly as the sector size; zero would leave the choice to the library.
constexpr unsigned mediaSectorSize = 512;

// The file's bytes, for the headers read before the library opens it.
ReadImageBytes fileReader(const std::filesystem::path& file) {
    // A stream cannot be copied, so the closure holds it by shared_ptr. Copies of the closure
    // share one stream and its position, which is why each call seeks before reading.
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    return [stream](std::uint64_t byteOffset, std::span<std::byte> destination) -> std::size_t {
        // A read that runs past the end leaves the stream in a failed state, and without this
        // every later seek would fail too. If the file never opened, the seek fails again and the
        // result is 0.
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(byteOffset));
        if (!*stream) {
            return 0;
        }
        stream->read(reinterpret_cast<char*>(destination.data()),
                     static_cast<std::streamsize>(destination.size()));
        return static_cast<std::size_t>(stream->gcount());
    };
}

// How far the media of an open image is read, and why not as far as the library says.
std::uint64_t boundedMediaBytes(const std::filesystem::path& file, ImageFormat format,
                                std::uint64_t libraryBytes, const ReadImageBytes& read,
                                std::optional<ImageLimit>& limit) {
    // For a split image the bound comes from its pieces; the other formats are bounded by their
    // headers and file size below.
    if (format == ImageFormat::SplitRaw) {
        const SplitImagePieces pieces = splitImagePieces(file);
        if (pieces.limit) {
            limit = pieces.limit;
            // The smaller figure wins: if the pieces reach 1000 bytes but the library reports 800,
            // both the limit and the result say 800.
            limit->readBytes = std::min(limit->readBytes, libraryBytes);
            return limit->readBytes;
        }
        return libraryBytes;
    }
    std::error_code error;
    const std::uint64_t fileBytes = std::filesystem::file_size(file, error);
    // A file whose size cannot be read counts as 0 bytes long here. An empty result means no bound
    // is known, and the library's size then stands.
    const std::optional<std::uint64_t> held = imageHeldBytes(format, error ? 0 : fileBytes, read);
    // For example, a claim of 10 GiB with 4 GiB held returns 4 GiB and records both figures. A
    // claim equal to or below what is held leaves `limit` unset.
    if (held && libraryBytes > *held) {
        ImageLimit bound;
        bound.kind = ImageLimit::Kind::ClaimsMoreThanItHolds;
        bound.claimedBytes = libraryBytes;
        bound.readBytes = *held;
        limit = bound;
        return *held;
    }
    return libraryBytes;
}

} // namespace

std::unique_ptr<OpenDevice> openTskImage(const std::filesystem::path& file, ImageFormat format,
                                         std::string* failure, std::optional<ImageLimit>* limit) {
    const auto fail = [&](std::string reason) -> std::unique_ptr<OpenDevice> {
        if (failure != nullptr) {
            *failure = std::move(reason);
        }
        return nullptr;
    };
    if (format == ImageFormat::Vmdk) {
        // The library would open whatever files the descriptor names.
        if (const std::optional<std::string> problem = vmdkExtentProblem(file)) {
            return fail(*problem);
        }
    }
    // Clears any error left on this thread, so that the text fetched after a failed open belongs
    // to this open.
    tsk_error_reset();
    TSK_IMG_INFO* image = tsk_img_open_utf8_sing(file.c_str(), tskTypeOf(format), mediaSectorSize);
    if (image == nullptr) {
        const char* reason = tsk_error_get();
        // The text is copied before the reset below, because tsk_error_get returns a pointer into
        // libtsk's own per-thread error storage.
        std::string text = reason != nullptr && *reason != '\0' ? reason : "no reason given";
        tsk_error_reset();
        std::replace(text.begin(), text.end(), '\n', ' '); // one line, for a one-line error
        return fail("the " + std::string(imageFormatName(format)) +
                    " image cannot be read: " + text);
    }
    // From here the handle is closed by the source's destructor, so the failure returns below need
    // no close of their own.
    auto source = std::make_unique<TskImageSource>(image);
    // The library's size is signed, so it is tested before the cast below, which would turn a
    // negative value into a huge one.
    if (image->size <= 0) {
        return fail("the " + std::string(imageFormatName(format)) + " image holds no media");
    }
    const ReadImageBytes read = fileReader(file);
    std::optional<ImageLimit> found;
    const std::uint64_t mediaBytes =
        boundedMediaBytes(file, format, static_cast<std::uint64_t>(image->size), read, found);
    if (limit != nullptr) {
        *limit = found;
    }
    // The bound can be 0 even though the library's size was positive. `limit` is already filled by
    // then, so the caller still learns what was claimed.
    if (mediaBytes == 0) {
        return fail("the " + std::string(imageFormatName(format)) + " image holds no media");
    }
    return openImageWindows(std::move(source), mediaBytes, imageWindowBytes(format, read));
}

} // namespace kelvane
