#include "platform/TskImageDevice.h"

#include "platform/VmdkDescriptor.h"

#include <algorithm>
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

class TskImageDevice final : public OpenDevice {
public:
    explicit TskImageDevice(TSK_IMG_INFO* image) : image(image) {}
    ~TskImageDevice() override { tsk_img_close(image); }
    TskImageDevice(const TskImageDevice&) = delete;
    TskImageDevice& operator=(const TskImageDevice&) = delete;

    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        const auto mediaBytes = static_cast<std::uint64_t>(image->size);
        if (byteOffset > mediaBytes || destination.size() > mediaBytes - byteOffset) {
            return false; // past the media's end, like a short read of a raw image
        }
        return readUntilFailure(byteOffset, destination) == destination.size();
    }
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        return readUntilFailure(byteOffset, destination);
    }

    std::optional<std::uint64_t> byteSize() override {
        return image->size < 0 ? std::nullopt
                               : std::optional(static_cast<std::uint64_t>(image->size));
    }

private:
    std::size_t readUntilFailure(std::uint64_t byteOffset, std::span<std::byte> destination) {
        const auto mediaBytes = static_cast<std::uint64_t>(image->size);
        if (byteOffset >= mediaBytes) {
            return 0;
        }
        destination = destination.first(static_cast<std::size_t>(
            std::min<std::uint64_t>(destination.size(), mediaBytes - byteOffset)));
        std::size_t done = 0;
        while (done < destination.size()) {
            const ssize_t got = tsk_img_read(image, static_cast<TSK_OFF_T>(byteOffset + done),
                                             reinterpret_cast<char*>(destination.data() + done),
                                             destination.size() - done);
            if (got <= 0) {
                tsk_error_reset(); // libtsk keeps its error per thread; nobody else reads it
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    TSK_IMG_INFO* image;
};

constexpr unsigned mediaSectorSize = 512;

} // namespace

std::unique_ptr<OpenDevice> openTskImage(const std::filesystem::path& file, ImageFormat format,
                                         std::string* failure) {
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
    tsk_error_reset();
    TSK_IMG_INFO* image = tsk_img_open_utf8_sing(file.c_str(), tskTypeOf(format), mediaSectorSize);
    if (image == nullptr) {
        const char* reason = tsk_error_get();
        std::string text = reason != nullptr && *reason != '\0' ? reason : "no reason given";
        tsk_error_reset();
        std::replace(text.begin(), text.end(), '\n', ' '); // one line, for a one-line error
        return fail("the " + std::string(imageFormatName(format)) +
                    " image cannot be read: " + text);
    }
    if (image->size <= 0) {
        tsk_img_close(image);
        return fail("the " + std::string(imageFormatName(format)) + " image holds no media");
    }
    return std::make_unique<TskImageDevice>(image);
}

} // namespace kelvane
