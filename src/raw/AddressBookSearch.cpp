#include "raw/AddressBookSearch.h"

#include "disk/ZeroFillReader.h"
#include "job/AddressBookLayout.h"
#include "job/ByteView.h"
#include "job/OutputNames.h"
#include "raw/AddressBookSightings.h"
#include "raw/BatchScan.h"
#include "raw/SearchOutputs.h"
#include "raw/SearchStops.h"
#include "repair/AddressRecord.h"

#include <algorithm>
#include <optional>

namespace kelvane {

namespace {

// Batches of up to `batchSectors` (1000 in the product), read in pieces of 20; a remainder of
// 50 sectors or fewer is never searched. One book is taken per batch.
BatchScanShape contactScanShape(std::uint64_t batchSectors, const SearchStops& stops) {
    BatchScanShape shape;
    shape.batchSectors = batchSectors;
    shape.minimumBatchSectors = 50;
    shape.pieceSectors = 20;
    shape.overlapSectors = 1;
    shape.laterBatchShortfall = stops.laterBatchShortfall;
    return shape;
}

// A 50-byte slot is walked only while 66 bytes remain in the buffer: the trailer's slot reaches
// 16 bytes into the next record.
constexpr std::size_t narrowSlotWidth = addressSlotWidth(1);
constexpr std::size_t narrowSlotReach = narrowSlotWidth + addressRecordTrailerSize;
constexpr int trailerField = static_cast<int>(addressRecordFieldCount) + 1;
static_assert(narrowSlotReach == 66);

// Sectors from `first` to `end`, as the walk reads them: at most a full batch, and zero or
// less when the range is used up.
std::int64_t batchSizeFor(std::uint64_t first, std::uint64_t end, std::uint64_t batchSectors) {
    const auto remaining = static_cast<std::int64_t>(end - first);
    const auto full = static_cast<std::int64_t>(batchSectors);
    return remaining <= full ? remaining : full;
}

std::size_t slotWidthOf(int field) {
    if (const AddressField* known = addressField(field); known != nullptr) {
        return known->width;
    }
    return narrowSlotWidth; // the trailer
}

// The slot of `field` at `position` fits a buffer of a full batch, `batchBytes`.
bool slotFits(int field, std::size_t position, std::size_t batchBytes) {
    const std::size_t width = slotWidthOf(field);
    const std::size_t reach = width > narrowSlotWidth ? width : narrowSlotReach;
    return position <= batchBytes && batchBytes - position >= reach;
}

// The walk's buffer holds the sectors it read; past them it reads as zeros up to the full
// batch, as if the buffer were a full batch cleared before the read.
std::byte walkByteAt(std::span<const std::byte> held, std::size_t position) {
    return position < held.size() ? held[position] : std::byte{0};
}

// A slot's listing value as it lies in the buffer: its text up to the first NUL, and whether
// a space follows (the slot held a NUL, or ran into the zeros past the held bytes). Written as
// it lies, without a copy per field.
struct SlotValue {
    std::string_view text;
    bool spaceAfter = false;
};

SlotValue walkSlotValue(std::span<const std::byte> held, std::size_t start, std::size_t width) {
    const std::size_t available = start < held.size() ? std::min(width, held.size() - start) : 0;
    const std::string_view bytes(
        available == 0 ? nullptr : reinterpret_cast<const char*>(held.data() + start), available);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        return {bytes.substr(0, nul), true};
    }
    return {bytes, available < width};
}

// What became of one book's listing: written, not written because of a stop, or not written
// because the output failed.
struct ListingOutcome {
    std::optional<CarvedFile> file;
    std::optional<OutputFailure> failure;
};

// Writes the listing of the book that starts at `bookSector`, walking it up to `endSector`.
// `buffer` is the walk's own, kept between books. The listing names the unreadable sectors
// among those its walk took values from.
ListingOutcome walkAddressBook(RawSearchContext& context, SearchOutputs& outputs,
                               ZeroFillReader& sectors, const BatchScanShape& shape,
                               std::uint64_t bookSector, std::uint64_t endSector,
                               std::vector<std::byte>& buffer, int listingNumber) {
    if (!context.control.checkpoint()) {
        return {};
    }
    const std::string name = addressBookListingName(static_cast<std::uint64_t>(listingNumber));
    const std::filesystem::path path = outputs.pathOf(name);
    std::optional<OutputFailure> failed;
    std::optional<OutputFile> listing = outputs.create(
        name, context.job.replaceExistingOutputs ? ExistingTarget::Replace : ExistingTarget::Keep,
        failed);
    if (!listing) {
        return {std::nullopt, std::move(failed)};
    }
    context.observer.statusChanged({SearchActivity::SearchingRecords, 0, {}});
    std::uint64_t bytesWritten = 0;
    const auto write = [&](std::string_view text) {
        listing->write(text);
        bytesWritten += text.size();
    };
    std::vector<std::uint64_t> unreadable;
    // `usedLimit`: the first sector after the bytes the walk has taken values from.
    const auto commit = [&](std::uint64_t usedLimit) -> ListingOutcome {
        if (sectors.isStopRequested()) {
            // A stop cuts the reader's retries short, leaving sectors read as zeros without
            // being named: the listing is dropped unfinished rather than kept so.
            return {};
        }
        if (std::string failure; !listing->commit(&failure)) {
            return {std::nullopt, OutputFailure{path, failure}};
        }
        std::sort(unreadable.begin(), unreadable.end());
        unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
        std::erase_if(unreadable,
                      [usedLimit](std::uint64_t sector) { return sector >= usedLimit; });
        return {CarvedFile{CarvedKind::ContactListing, listingNumber, bookSector * sectorSize,
                           bytesWritten, path, std::move(unreadable)},
                std::nullopt};
    };
    const std::string dashLine = std::string(rawListingDashCount, '-') + "\r\n";

    const auto walkSectors = static_cast<std::uint64_t>(
        std::max<std::int64_t>(batchSizeFor(bookSector, endSector, shape.batchSectors), 0));
    const std::uint64_t pieceSectors = shape.pieceSectors;
    const std::size_t batchBytes = shape.batchSectors * sectorSize;
    buffer.resize(
        std::min<std::uint64_t>((walkSectors + pieceSectors - 1) / pieceSectors * pieceSectors,
                                shape.batchSectors) *
        sectorSize);
    std::uint64_t walkSector = bookSector;
    std::size_t position = 0;
    std::size_t headerOffset = addressBookHeaderSize; // the first record follows the header
    int field = 1;
    while (walkSector < endSector) {
        if (!context.control.checkpoint()) {
            return {}; // the listing is dropped unfinished
        }
        readWholePieces(sectors, walkSector, walkSectors, pieceSectors, buffer, &unreadable);
        // Walk the slots of this buffer; a slot that does not fit moves the walk to a new
        // buffer read from that slot's sector, keeping its offset within the sector.
        while (slotFits(field, position + headerOffset, batchBytes)) {
            const std::size_t width = slotWidthOf(field);
            const std::size_t slotStart = position + headerOffset;
            if (const std::optional<std::string_view> label = ContactFieldLabel(field)) {
                const SlotValue value = walkSlotValue(buffer, slotStart, width);
                write(*label);
                write(value.text);
                write(value.spaceAfter ? " \r\n" : "\r\n");
            } else if (field == trailerField) {
                write(dashLine);
                const std::size_t nextRecord = slotStart + addressRecordTrailerSize;
                if (walkByteAt(buffer, nextRecord) == std::byte{0}) {
                    return commit(walkSector + nextRecord / sectorSize + 1);
                }
                position = nextRecord;
                headerOffset = 0;
                field = 1;
                continue;
            }
            position += width;
            ++field;
        }
        walkSector += (position + headerOffset) / sectorSize;
        position = (position + headerOffset) % sectorSize;
        headerOffset = 0;
    }
    // The range ended inside the book: what was walked is the listing.
    return commit(walkSector + (position + sectorSize - 1) / sectorSize);
}

// The contact search: each batch is tested for the signature at its sector starts, and the
// first book found is walked; the next batch starts at the sector after the book's first.
class AddressBookSearch {
public:
    AddressBookSearch(RawSearchContext& context, std::uint64_t batchSectors)
        : context(context), job(context.job), sectors(context.reader, jobDevicePath(job)),
          outputs(context), stops(contactSearchStops(job.range)),
          shape(contactScanShape(batchSectors, stops)), scan(context, sectors, shape) {}

    SearchResult run() {
        endSector = stops.batches.limitSector;
        context.observer.statusChanged({SearchActivity::SearchingAddressBooks, 0, {}});
        result.stopped = scan.run(stops.batches, [this](ScanBatch& batch) { return visit(batch); });
        return result;
    }

private:
    BatchStep visit(ScanBatch& batch) {
        if (context.addressBookSightings != nullptr) {
            const std::optional<bool> holdsBook =
                context.addressBookSightings->holdsBook(batch.firstSector(), batch.sectorCount());
            if (holdsBook && !*holdsBook) {
                return BatchStep::advance(); // the mail search read it: no book here
            }
        }
        const std::optional<std::uint64_t> bookSector = findBook(batch);
        if (!bookSector) {
            return BatchStep::advance();
        }
        ListingOutcome listing = walkAddressBook(context, outputs, sectors, shape, *bookSector,
                                                 endSector, walkBuffer, booksFound);
        if (listing.failure) {
            result.failure = std::move(listing.failure);
            return BatchStep::finish(); // only listings written are counted
        }
        if (!listing.file) {
            return BatchStep::stop(); // a book cut short by a stop is not counted
        }
        ++booksFound;
        job.filesRecovered = booksFound;
        result.files.push_back(*listing.file);
        context.observer.fileCarved(*listing.file);
        context.observer.statusChanged({SearchActivity::SearchingAddressBooks, 0, {}});
        context.observer.filesCounted(booksFound);
        return BatchStep::moveTo(*bookSector + 1);
    }

    // The signature stands at offset 1 of a sector, wholly within the batch.
    static std::optional<std::uint64_t> findBook(ScanBatch& batch) {
        const ByteView bytes = batch.bytes();
        const std::size_t batchLimit = batch.sectorCount() * sectorSize;
        for (std::size_t p = addressBookSignatureOffset; p + addressBookSignatureSize < batchLimit;
             p += sectorSize) {
            if (bytes.matches(p, addressBookSignature)) {
                return batch.firstSector() + p / sectorSize;
            }
        }
        return std::nullopt;
    }

    RawSearchContext& context;
    RecoveryJob& job;
    ZeroFillReader sectors;
    SearchOutputs outputs;
    SearchStops stops;
    BatchScanShape shape;
    BatchScan scan;
    std::vector<std::byte> walkBuffer;
    std::uint64_t endSector = 0;
    int booksFound = 0;
    SearchResult result;
};

} // namespace

bool hasAddressBookSignature(std::span<const std::byte> bytes) {
    return ByteView(bytes).matches(0, addressBookSignature);
}

std::string addressBookHeaderBytes() {
    std::string header(addressBookHeaderSize, '\0');
    header.replace(addressBookSignatureOffset, addressBookSignatureSize, addressBookSignature);
    return header;
}

SearchResult searchAddressBooks(RawSearchContext& context) {
    return searchAddressBooks(context, contactBatchSectors);
}

SearchResult searchAddressBooks(RawSearchContext& context, std::uint64_t batchSectors) {
    // Set before the search's read-ahead threads start, cleared after they end.
    const ReaderStopScope stopScope(context.reader, context.control);
    AddressBookSearch search(context, batchSectors);
    return search.run();
}

} // namespace kelvane
