#include "raw/AddressBookSearch.h"

#include "job/OutputNames.h"
#include "platform/OutputFile.h"
#include "raw/ZeroFillReader.h"
#include "repair/AddressRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvane {

namespace {

constexpr std::int64_t batchSectors = 1000;
constexpr std::size_t batchBytes = std::size_t{batchSectors} * sectorSize;
// A remainder of this many sectors or fewer is never searched.
constexpr std::int64_t smallestSearchedBatch = 50;
// A 50-byte slot is walked only while 66 bytes remain in the buffer: the trailer's slot reaches
// 16 bytes into the next record.
constexpr std::size_t narrowSlotReach = 66;
constexpr int trailerField = 28;

constexpr std::string_view searchingBooksText = "Searching Address Book...";
constexpr std::string_view searchingRecordsText = "Searching Records...";

constexpr std::array<char, addressBookSignatureSize> addressBookSignature = {
    '\0', '\0', '\0', 'I', 'n', 'c', 'r', 'e', 'd', 'i', 'm', 'a', 'i', 'l', ' ',  'A',
    'B',  ' ',  'v',  'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '.', '0', '0', '\0', '\0'};

// Sectors from `first` to `end`, as the scans count them: at most a full batch, and zero or
// less when the range is used up.
std::int64_t batchSizeFor(std::uint64_t first, std::uint64_t end) {
    const auto remaining = static_cast<std::int64_t>(end - first);
    return remaining <= batchSectors ? remaining : batchSectors;
}

std::size_t slotWidthOf(int field) {
    if (const AddressField* known = addressField(field); known != nullptr) {
        return known->width;
    }
    return 50; // the trailer is walked as a 50-byte slot
}

bool slotFits(int field, std::size_t position) {
    const std::size_t reach = (field == 5 || field == 7) ? slotWidthOf(field) : narrowSlotReach;
    return position <= batchBytes && batchBytes - position >= reach;
}

// Reads `sectorCount` sectors, rounded up to whole pieces of 20 as the scans have always read,
// into the start of the batch buffer; the rest of the buffer is zeroed, so that nothing of an
// earlier read is ever taken for disk contents.
void readBatch(ZeroFillReader& reader, std::uint64_t firstSector, std::int64_t sectorCount,
               std::span<std::byte> buffer) {
    constexpr std::int64_t piece = 20;
    const std::int64_t rounded =
        std::clamp<std::int64_t>((sectorCount + piece - 1) / piece * piece, 0, batchSectors);
    const std::size_t readBytes = static_cast<std::size_t>(rounded) * sectorSize;
    reader.read(firstSector, static_cast<std::uint64_t>(rounded), buffer.data());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(readBytes), buffer.end(), std::byte{0});
}

void showProgress(SearchView& view, std::uint64_t current, std::uint64_t end) {
    view.setSectorText(std::to_string(current) + " / " + std::to_string(end));
    view.setProgress(end == 0 ? 0 : static_cast<int>(current * 100 / end));
}

} // namespace

bool hasAddressBookSignature(std::span<const std::byte> bytes) {
    return bytes.size() >= addressBookSignatureSize &&
           std::memcmp(bytes.data(), addressBookSignature.data(), addressBookSignatureSize) == 0;
}

std::string addressBookHeaderBytes() {
    std::string header(addressBookHeaderSize, '\0');
    header.replace(addressBookSignatureOffset, addressBookSignatureSize,
                   addressBookSignature.data(), addressBookSignatureSize);
    return header;
}

bool walkAddressBook(RawSearchContext& context, std::uint64_t bookSector, std::uint64_t endSector,
                     std::span<std::byte> buffer, std::string_view devicePath,
                     std::string_view saveFolder, int listingNumber) {
    if (!context.control.checkpoint()) {
        return false;
    }
    std::optional<OutputFile> listing =
        OutputFile::create(addressBookListingPath(saveFolder, listingNumber));
    if (!listing) {
        return false;
    }
    context.view.setStatusText(searchingRecordsText);
    ZeroFillReader sectors(context.reader, std::string(devicePath));
    const std::string dashLine = std::string(rawListingDashCount, '-') + "\r\n";

    const std::int64_t walkBatch = batchSizeFor(bookSector, endSector);
    std::uint64_t walkSector = bookSector;
    std::size_t position = 0;
    std::size_t headerOffset = addressBookHeaderSize; // the first record follows the header
    int field = 1;
    while (walkSector < endSector) {
        if (!context.control.checkpoint()) {
            return false; // the listing is dropped unfinished
        }
        readBatch(sectors, walkSector, walkBatch, buffer.first(batchBytes));
        // Walk the slots of this buffer; a slot that does not fit moves the walk to a new
        // buffer read from that slot's sector, keeping its offset within the sector.
        while (slotFits(field, position + headerOffset)) {
            const std::size_t width = slotWidthOf(field);
            const std::size_t slotStart = position + headerOffset;
            const std::string value = listingValue(buffer.subspan(slotStart, width));
            if (field <= 26) {
                listing->write(*ContactFieldLabel(field));
                listing->write(value);
                listing->write("\r\n");
            } else if (field == trailerField) {
                listing->write(dashLine);
                const std::size_t nextRecord = slotStart + addressRecordTrailerSize;
                if (buffer[nextRecord] == std::byte{0}) {
                    return listing->commit();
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
    return listing->commit();
}

void searchAddressBooks(RawSearchContext& context) {
    RecoveryJob& job = context.job;
    const std::string devicePath = jobDevicePath(job);
    ZeroFillReader sectors(context.reader, devicePath);
    const std::uint64_t end = job.endSector();
    std::uint64_t current = job.range.firstSector;
    int booksFound = 0;
    std::int64_t batchSize = batchSizeFor(current, end);
    std::vector<std::byte> buffer(batchBytes);
    context.view.setStatusText(searchingBooksText);

    const auto beforeEnd = [end](std::uint64_t sector) { return end >= 1 && sector < end - 1; };
    while (beforeEnd(current) && batchSize > smallestSearchedBatch) {
        if (!context.control.checkpoint()) {
            return;
        }
        readBatch(sectors, current, batchSize, buffer);
        showProgress(context.view, current, end);
        job.lastBatchSector = current;

        // The signature stands at offset 1 of a sector; one book is taken per batch.
        const std::size_t batchLimit = static_cast<std::size_t>(batchSize) * sectorSize;
        std::optional<std::uint64_t> bookSector;
        for (std::size_t p = addressBookSignatureOffset; p + addressBookSignatureSize < batchLimit;
             p += sectorSize) {
            if (hasAddressBookSignature(std::span(buffer).subspan(p, addressBookSignatureSize))) {
                bookSector = current + p / sectorSize;
                break;
            }
        }
        if (bookSector) {
            const bool completed = walkAddressBook(context, *bookSector, end, buffer, devicePath,
                                                   job.savePath, booksFound);
            if (!completed && context.control.isStopRequested()) {
                return; // a book cut short by a stop is not counted
            }
            current = *bookSector + 1;
            ++booksFound;
            job.filesRecovered = booksFound;
            context.view.setStatusText(searchingBooksText);
            context.view.setCountText(std::to_string(booksFound));
        } else {
            current += static_cast<std::uint64_t>(batchSize) - 1; // batches share one sector
        }
        if (static_cast<std::int64_t>(current) + batchSize >= static_cast<std::int64_t>(end) - 1) {
            batchSize = static_cast<std::int64_t>(end) - 1 - static_cast<std::int64_t>(current);
        }
    }
}

} // namespace kelvane
