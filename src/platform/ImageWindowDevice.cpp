/*
 * Serves reads of an image's media from a library source, stopping at the first byte it cannot get
 * and remembering the window that failed. Both read calls go through one loop, which asks the
 * source for the longest stretch free of known failures and narrows to a single window when that
 * fails. The failed windows are kept as long as the device lives, so the outcome of a read depends
 * on the reads before it.
 */
#include "platform/ImageWindowDevice.h"

#include <algorithm>
#include <set>

namespace kelvane {

namespace {

constexpr std::uint64_t sectorBytes = 512;

class ImageWindowDevice final : public OpenDevice {
public:
    ImageWindowDevice(std::unique_ptr<ImageLibrarySource> source, std::uint64_t mediaBytes,
                      std::uint64_t windowBytes)
        : source(std::move(source)), mediaBytes(mediaBytes), windowBytes(windowBytes),
          unitBytes(windowBytes != 0 ? windowBytes : sectorBytes) {}

    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        // Subtracting from mediaBytes, rather than adding the size to byteOffset, keeps a huge
        // offset from wrapping past the check.
        if (byteOffset > mediaBytes || destination.size() > mediaBytes - byteOffset) {
            return false; // past the media's end, like a short read of a raw image
        }
        return readUntilFailure(byteOffset, destination) == destination.size();
    }
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        return readUntilFailure(byteOffset, destination);
    }
    std::optional<std::uint64_t> byteSize() override { return mediaBytes; }

private:
    std::size_t readUntilFailure(std::uint64_t byteOffset, std::span<std::byte> destination) {
        if (byteOffset >= mediaBytes) {
            return 0;
        }
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(destination.size(), mediaBytes - byteOffset));
        std::size_t done = 0;
        while (done < length) {
            const std::uint64_t at = byteOffset + done;
            const std::uint64_t unit = at / unitBytes;
            if (failedUnits.contains(unit)) {
                break;
            }
            // Never into a window known to fail: the read ends before it.
            std::size_t piece = length - done;
            // With 16 MiB windows and window 2 failed, a 16 MiB read at 20 MiB is cut to 12 MiB,
            // ending at 32 MiB; the next turn finds window 2 in the set and stops.
            if (const auto next = failedUnits.upper_bound(unit); next != failedUnits.end()) {
                piece = static_cast<std::size_t>(
                    std::min<std::uint64_t>(piece, *next * unitBytes - at));
            }
            const std::uint64_t unitEnd = (unit + 1) * unitBytes;
            std::optional<std::size_t> got = source->read(at, destination.subspan(done, piece));
            if ((!got || *got == 0) && windowBytes != 0 && at + piece > unitEnd) {
                // The request reached past this window; whether this one fails is asked alone.
                piece = static_cast<std::size_t>(unitEnd - at);
                got = source->read(at, destination.subspan(done, piece));
            }
            if (!got || *got == 0) {
                // A failed request over several units does not tell which one is bad, so none is
                // recorded; with no window known, only a request inside one sector marks it.
                if (at + piece <= unitEnd) {
                    failedUnits.insert(unit); // the request lay in this window alone
                }
                break;
            }
            // A short count is no failure yet: the loop asks again from where it stopped, and the
            // clamp keeps done within length.
            done += std::min(*got, piece);
        }
        return done;
    }

    std::unique_ptr<ImageLibrarySource> source;
    std::uint64_t mediaBytes;
    std::uint64_t windowBytes;
    std::uint64_t unitBytes; // the window, or a sector when the window is not known
    std::set<std::uint64_t> failedUnits;
};

} // namespace

std::unique_ptr<OpenDevice> openImageWindows(std::unique_ptr<ImageLibrarySource> source,
                                             std::uint64_t mediaBytes, std::uint64_t windowBytes) {
    return std::make_unique<ImageWindowDevice>(std::move(source), mediaBytes, windowBytes);
}

} // namespace kelvane
