// The image header readers over a file made from the input, read as each format: whatever the
// headers say, a VHD or VHDX holds no more than its format allows, an AFF's window is whole
// sectors no larger than the largest page, and only a few small reads are made.
#include "FuzzCheck.h"
#include "platform/ImageCapacity.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    std::size_t reads = 0;
    const ReadImageBytes read = [&](std::uint64_t byteOffset,
                                    std::span<std::byte> destination) -> std::size_t {
        ++reads;
        if (destination.size() > 64 * 1024) {
            std::abort(); // the headers are small: nothing reads a whole image
        }
        if (byteOffset >= size) {
            return 0;
        }
        const std::size_t count = std::min<std::size_t>(destination.size(), size - byteOffset);
        std::memcpy(destination.data(), data + byteOffset, count);
        return count;
    };
    const std::optional<std::uint64_t> vhd = imageHeldBytes(ImageFormat::Vhd, size, read);
    const std::optional<std::uint64_t> vhdx = imageHeldBytes(ImageFormat::Vhdx, size, read);
    if ((vhd && *vhd > vhdLargestMediaBytes) || !vhdx || *vhdx > vhdxLargestMediaBytes) {
        std::abort();
    }
    const std::uint64_t window = imageWindowBytes(ImageFormat::Aff, read);
    if (window % 512 != 0 || window > affLargestPageBytes) {
        std::abort();
    }
    if (reads > 16) {
        std::abort();
    }
    return 0;
}
