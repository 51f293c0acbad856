// The raw contact walk across batch buffers. Input: one byte for the batch size (51 to 66
// sectors, the smallest the scan reads), one for the range (a little more than one batch up to
// two), then the disk's sectors, repeated to the range's end, so that a book can run through
// more than one batch. The search ends after its first book; that book's listing must be, line
// for line, the start of the listing a walk over the disk's bytes gives, wherever the batches'
// borders fall.
#include "FuzzImage.h"
#include "job/AddressBookLayout.h"
#include "platform/MemoryOutputs.h"
#include "raw/AddressBookSearch.h"
#include "repair/AddressRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kelvane;

// Sector k of the disk is sector k modulo the input's sector count; the disk ends at the range's
// limit, so the walk reads zeros past it.
class RepeatingDisk final : public OpenDevice {
public:
    RepeatingDisk(std::string sectors, std::uint64_t diskBytes)
        : sectors(std::move(sectors)), diskBytes(diskBytes) {}

    KELVANE_FUZZ_CHECK bool readAt(std::uint64_t byteOffset,
                                   std::span<std::byte> destination) override {
        if (byteOffset > diskBytes || destination.size() > diskBytes - byteOffset) {
            return false;
        }
        for (std::size_t done = 0; done < destination.size();) {
            const std::size_t at = (byteOffset + done) % sectors.size();
            const std::size_t piece = std::min(destination.size() - done, sectors.size() - at);
            std::memcpy(destination.data() + done, sectors.data() + at, piece);
            done += piece;
        }
        return true;
    }
    std::optional<std::uint64_t> byteSize() override { return diskBytes; }

    // `width` bytes from `byteOffset`, zeros past the disk's end: a view of the sectors where
    // the bytes lie in one piece there, else a copy in `scratch`.
    KELVANE_FUZZ_CHECK std::string_view bytesAt(std::uint64_t byteOffset, std::size_t width,
                                                std::string& scratch) {
        const std::size_t at = byteOffset % sectors.size();
        if (byteOffset <= diskBytes && width <= diskBytes - byteOffset &&
            width <= sectors.size() - at) {
            return std::string_view(sectors.data() + at, width);
        }
        scratch.assign(width, '\0');
        if (byteOffset < diskBytes) {
            const auto held =
                static_cast<std::size_t>(std::min<std::uint64_t>(width, diskBytes - byteOffset));
            readAt(byteOffset, std::as_writable_bytes(std::span(scratch)).first(held));
        }
        return scratch;
    }

private:
    std::string sectors; // whole sectors
    std::uint64_t diskBytes;
};

class OneDisk final : public DeviceTransport {
public:
    explicit OneDisk(RepeatingDisk& disk) : disk(disk) {}
    std::unique_ptr<OpenDevice> open(std::string_view devicePath) override {
        if (devicePath != "\\\\.\\PhysicalDrive0") {
            return nullptr;
        }
        return std::make_unique<Forwarding>(disk);
    }

private:
    struct Forwarding final : OpenDevice {
        explicit Forwarding(RepeatingDisk& disk) : disk(disk) {}
        bool readAt(std::uint64_t offset, std::span<std::byte> bytes) override {
            return disk.readAt(offset, bytes);
        }
        std::optional<std::uint64_t> byteSize() override { return disk.byteSize(); }
        RepeatingDisk& disk;
    };
    RepeatingDisk& disk;
};

// Ends the search once its first listing is written.
class FirstBookOnly final : public SearchObserver {
public:
    explicit FirstBookOnly(RunControl& control) : control(control) {}
    void statusChanged(const SearchStatus&) override {}
    void progressed(const ScanPosition&) override {}
    void fileCarved(const CarvedFile&) override { control.requestStop(); }
    void filesCounted(int) override {}

private:
    RunControl& control;
};

// True when `listing` is, line for line, the start of the listing of the book at `bookOffset`
// walked slot by slot over the disk's bytes (zeros past its end). Compared piece by piece, as the
// walk goes, so that no second listing is built.
KELVANE_FUZZ_CHECK bool startsTheWalkedListing(RepeatingDisk& disk, std::uint64_t bookOffset,
                                               std::string_view listing) {
    const std::string dashLine = std::string(rawListingDashCount, '-') + "\r\n";
    std::size_t matched = 0;
    // Compared with memcmp, not the string_view members: those are instrumented where the
    // engine uses them, and would trace every comparison of the check.
    const auto matches = [&](std::string_view piece) KELVANE_FUZZ_CHECK {
        const std::size_t length = std::min(piece.size(), listing.size() - matched);
        if (length != 0 && std::memcmp(listing.data() + matched, piece.data(), length) != 0) {
            return false;
        }
        matched += length;
        return true;
    };
    std::string slot;
    std::uint64_t record = bookOffset + addressBookHeaderSize;
    while (matched < listing.size()) {
        for (const AddressField& field : addressRecordFields()) {
            if (const std::optional<std::string_view> label = ContactFieldLabel(field.number)) {
                // A value is the slot's text up to its first NUL and a space, or the whole
                // slot when it holds no NUL.
                const std::string_view bytes =
                    disk.bytesAt(record + field.offset, field.width, slot);
                const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
                const std::string_view text(
                    bytes.data(),
                    nul == nullptr ? bytes.size() : static_cast<const char*>(nul) - bytes.data());
                if (!matches(*label) || !matches(text) || (nul != nullptr && !matches(" ")) ||
                    !matches("\r\n")) {
                    return false;
                }
            }
        }
        if (!matches(dashLine)) {
            return false;
        }
        record += addressRecordSize;
        if (disk.bytesAt(record, 1, slot)[0] == '\0') {
            break; // past the disk's end, too
        }
    }
    return matched == listing.size();
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint64_t batchSectors = 51 + data[0] % 16;
    const std::uint64_t limitSector = batchSectors + 2 + data[1] % batchSectors;
    std::string sectors(reinterpret_cast<const char*>(data) + 2, size - 2);
    sectors.resize((sectors.size() + 511) / 512 * 512, '\0');
    RepeatingDisk disk(std::move(sectors), limitSector * 512);
    OneDisk devices(disk);
    MissingBiosSectorLibrary bios;
    SectorReader reader(PlatformKind::NT, devices, bios);
    RunControl control;
    FirstBookOnly observer(control);
    RecoveryJob job;
    job.diskNumber = 0;
    job.range = {0, limitSector};
    job.savePath = "out";
    MemoryOutputs outputs(job.savePath);
    const OutputFolder folder = outputs.folder();
    RawSearchContext context{job, reader, observer, control, &folder};
    const SearchResult result = searchAddressBooks(context, batchSectors);

    if (result.files.size() > 1 || outputs.contents().files.size() != result.files.size()) {
        std::abort();
    }
    if (result.files.empty()) {
        return 0;
    }
    const std::string& listing = outputs.contents().files.begin()->second;
    if (listing.size() != result.files[0].byteLength ||
        !startsTheWalkedListing(disk, result.files[0].byteOffset, listing) ||
        (!listing.empty() && !listing.ends_with("\r\n"))) {
        std::abort();
    }
    return 0;
}
