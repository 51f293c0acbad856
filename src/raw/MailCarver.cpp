#include "raw/MailCarver.h"

#include "raw/MailChecks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace kelvane {

namespace {

// The passes read windows of 1000 sectors.
constexpr std::uint64_t windowSectors = 1000;
// The last header start a window tests: a header pattern ("MIME-Version: 1.0\r\nMessage-Id: ",
// 31 bytes) still fits before its end, with one byte to spare.
constexpr std::size_t lastWindowHeaderOffset = windowSectors * sectorSize - 32;
// A header block at the chain position is judged on at most this many of the message's first
// bytes: a block that is still well-formed header lines this far counts as one.
constexpr std::size_t headerBlockBytes = 16 * 1024;

// A pass tests one in-sector offset in every sector of each 1000-sector window; windows move
// on by 999 sectors, or by 998 when the offset lies so late in a sector that the window's last
// sector cannot hold a whole header pattern there.
std::uint64_t windowStep(std::uint32_t startOffset) {
    const std::uint64_t lastSector = windowSectors - 1;
    return startOffset + lastSector * sectorSize <= lastWindowHeaderOffset ? lastSector
                                                                           : lastSector - 1;
}

// The last sector that the windows of a pass from `firstSector` test before the window start
// reaches bound − 1.
std::uint64_t lastTestedSector(std::uint64_t firstSector, std::uint64_t boundSector,
                               std::uint64_t step) {
    const std::uint64_t windows = (boundSector - 1 - firstSector + step - 1) / step;
    if (windows > (std::numeric_limits<std::uint64_t>::max() - firstSector) / step) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return firstSector + windows * step;
}

} // namespace

CarveOutcome MailCarver::carveMail(const MailRecordRequest& request) {
    if (request.chainPosition && !writtenHeaders.contains(*request.chainPosition) &&
        beginsHeaderBlockAt(*request.chainPosition, request.messageLength)) {
        return writeMail(*request.chainPosition, request);
    }

    std::uint64_t headerOffset = 0;
    std::uint64_t firstSector = request.recordSector;
    if (firstData != 0 && firstSector == 0) {
        firstSector = firstData;
    }
    PassResult result = searchPass(firstSector, request.boundSector, request, headerOffset);
    if (result == PassResult::NotFound && request.boundSector > request.recordSector) {
        // Messages may lie before the index: look there too, from the first header this run
        // has seen, unless that lies within a window of the record.
        if (firstData + windowSectors >= request.recordSector) {
            return {};
        }
        result = searchPass(firstData, request.recordSector, request, headerOffset);
    }
    switch (result) {
    case PassResult::Found:
        return writeMail(headerOffset, request);
    case PassResult::Stopped:
        return {CarveOutcome::Status::Stopped, {}, std::nullopt};
    case PassResult::NotFound:
        break;
    }
    return {};
}

CarveOutcome MailCarver::carveMailEndingAt(std::uint64_t endOffset,
                                           const MailRecordRequest& request) {
    if (request.messageLength == 0 || request.messageLength > endOffset) {
        return {};
    }
    const std::uint64_t headerOffset = endOffset - request.messageLength;
    if (writtenHeaders.contains(headerOffset) ||
        !beginsHeaderBlockAt(headerOffset, request.messageLength)) {
        return {};
    }
    CarveOutcome outcome = writeMail(headerOffset, request);
    outcome.file.isPlacedByNextMail = outcome.status == CarveOutcome::Status::Written;
    return outcome;
}

MailCarver::PassResult MailCarver::searchPass(std::uint64_t firstSector, std::uint64_t boundSector,
                                              const MailRecordRequest& request,
                                              std::uint64_t& headerOffset) {
    if (boundSector == 0 || firstSector >= boundSector - 1) {
        return PassResult::NotFound;
    }
    const std::uint64_t lastSector =
        lastTestedSector(firstSector, boundSector, windowStep(request.startOffset));
    if (!context.control.checkpoint()) {
        return PassResult::Stopped;
    }
    reportWindow(firstSector, boundSector, request.recordSector);
    // Either way a pass takes the first header pattern at the record's in-sector offset, from
    // its first sector on, that passes the check and has not been written.
    return request.startOffset == 0
               ? searchBlocks(firstSector, lastSector, boundSector, request, headerOffset)
               : searchOpenCandidates(firstSector, lastSector, boundSector, request, headerOffset);
}

// Why the work stays bounded: every block is read once while the index holds it, so the
// blocks cost one more read of the range over the whole search. The passes at an offset past a
// sector's start look only at the headers that pass their check (made once per header as its
// block is read) and are not written yet, so such a pass costs a lookup per known run of
// blocks, however many records there are, however large the disk is and however many other
// headers it holds. A record whose message is nowhere thus costs a few lookups. Passes at
// offset 0 (whose check depends on the record's length) need only the blocks' sector starts,
// one test a sector, and visit only the blocks that hold a header pattern there: their cost
// grows with the headers that begin a sector, of which a disk holds few unless it is made to.
MailCarver::PassResult MailCarver::searchBlocks(std::uint64_t firstSector, std::uint64_t lastSector,
                                                std::uint64_t boundSector,
                                                const MailRecordRequest& request,
                                                std::uint64_t& headerOffset) {
    const std::uint64_t lastBlock = lastSector / DiskScanIndex::blockSectors;
    for (std::uint64_t block = index.nextBlockToVisit(firstSector / DiskScanIndex::blockSectors);
         block <= lastBlock; block = index.nextBlockToVisit(block + 1)) {
        if (!context.control.checkpoint()) {
            return PassResult::Stopped;
        }
        reportWindow(std::max(firstSector, block * DiskScanIndex::blockSectors), boundSector,
                     request.recordSector);
        const std::vector<DiskScanIndex::Header> headers = index.sectorStartHeadersInBlock(block);
        followIndexGeneration();
        for (const DiskScanIndex::Header& header : headers) {
            const std::uint64_t candidate = header.offset;
            const std::uint64_t sector = candidate / sectorSize;
            if (candidate % sectorSize != request.startOffset || sector < firstSector ||
                sector > lastSector) {
                continue;
            }
            if (firstData == 0) {
                firstData = sector;
            }
            if (!writtenHeaders.contains(candidate) && isAccepted(candidate, request)) {
                headerOffset = candidate;
                return PassResult::Found;
            }
        }
    }
    return PassResult::NotFound;
}

MailCarver::PassResult MailCarver::searchOpenCandidates(std::uint64_t firstSector,
                                                        std::uint64_t lastSector,
                                                        std::uint64_t boundSector,
                                                        const MailRecordRequest& request,
                                                        std::uint64_t& headerOffset) {
    constexpr std::uint64_t blockBytes = DiskScanIndex::blockSectors * sectorSize;
    const std::uint64_t lastBlock = lastSector / DiskScanIndex::blockSectors;
    // Candidates begin below this byte offset.
    const std::uint64_t limit = lastSector < std::numeric_limits<std::uint64_t>::max() / sectorSize
                                    ? (lastSector + 1) * sectorSize
                                    : std::numeric_limits<std::uint64_t>::max();
    std::uint64_t position = firstSector * sectorSize;
    // The blocks are taken in order; a run of known blocks is looked up at once, an unknown
    // block is read first. The walk never turns back, even when the index forgets.
    for (std::uint64_t block = firstSector / DiskScanIndex::blockSectors; block <= lastBlock;) {
        std::uint64_t knownEnd = index.nextUnknownBlock(block);
        if (knownEnd == block) {
            if (!context.control.checkpoint()) {
                return PassResult::Stopped;
            }
            reportWindow(std::max(firstSector, block * DiskScanIndex::blockSectors), boundSector,
                         request.recordSector);
            headersInBlock(block);
            knownEnd = block + 1;
        }
        const std::uint64_t end =
            knownEnd > lastBlock ? limit : std::min(limit, knownEnd * blockBytes);
        if (firstData == 0) {
            const std::set<std::uint64_t>& any = headersUntilFirstData[request.startOffset];
            if (const auto first = any.lower_bound(position); first != any.end() && *first < end) {
                firstData = *first / sectorSize;
            }
        }
        std::set<std::uint64_t>& open = openCandidates[request.startOffset];
        for (auto next = open.lower_bound(position); next != open.end() && *next < end;) {
            const std::uint64_t candidate = *next;
            if (!writtenHeaders.contains(candidate)) {
                headerOffset = candidate; // its sectors name the IncrediMail client
                return PassResult::Found;
            }
            next = open.erase(next); // written: never taken again
        }
        position = end;
        block = knownEnd;
    }
    return PassResult::NotFound;
}

std::vector<DiskScanIndex::Header> MailCarver::headersInBlock(std::uint64_t block) {
    const bool known = index.isKnownBlock(block);
    std::vector<DiskScanIndex::Header> headers = index.headersInBlock(block);
    followIndexGeneration();
    const bool firstDataKnown = firstData != 0;
    if (firstDataKnown) {
        for (std::set<std::uint64_t>& any : headersUntilFirstData) {
            any.clear();
        }
    }
    if (!known) {
        for (const DiskScanIndex::Header& header : headers) {
            const std::uint64_t offset = header.offset % sectorSize;
            if (offset == 0) {
                continue;
            }
            if (header.namesIncrediMail) {
                openCandidates[offset].insert(header.offset);
            }
            if (!firstDataKnown) {
                headersUntilFirstData[offset].insert(header.offset);
            }
        }
    }
    return headers;
}

void MailCarver::followIndexGeneration() {
    if (index.generation() == indexGeneration) {
        return;
    }
    // The index forgot: so do the open headers, which are learnt again with their blocks.
    for (std::set<std::uint64_t>& open : openCandidates) {
        open.clear();
    }
    for (std::set<std::uint64_t>& any : headersUntilFirstData) {
        any.clear();
    }
    indexGeneration = index.generation();
}

bool MailCarver::isAccepted(std::uint64_t headerOffset, const MailRecordRequest& request) {
    const std::uint64_t sector = headerOffset / sectorSize;
    std::array<std::byte, 2 * sectorSize> bytes{};
    if (request.startOffset == 0) {
        // A chain's first message starts on a sector boundary and is followed by the next one.
        reader.read(sector + request.messageLength / sectorSize, 1, bytes.data());
        return mail::hasMimeLetterAt(std::span(bytes).first(sectorSize),
                                     request.messageLength % sectorSize);
    }
    reader.read(sector, 2, bytes.data());
    return mail::namesIncrediMail(bytes);
}

bool MailCarver::beginsHeaderBlockAt(std::uint64_t byteOffset, std::uint32_t messageLength) {
    const std::size_t skip = byteOffset % sectorSize;
    const std::size_t length = std::min<std::size_t>(messageLength, headerBlockBytes);
    const std::size_t sectors = (skip + length + sectorSize - 1) / sectorSize;
    headerBytes.resize(sectors * sectorSize);
    reader.read(byteOffset / sectorSize, sectors, headerBytes.data());
    return mail::beginsHeaderBlock(std::span(headerBytes).first(skip + length), skip);
}

void MailCarver::reportWindow(std::uint64_t sector, std::uint64_t boundSector,
                              std::uint64_t recordSector) {
    context.observer.statusChanged({SearchActivity::SearchingData, recordSector, {}});
    context.observer.progressed({sector, boundSector});
}

CarveOutcome MailCarver::writeMail(std::uint64_t headerOffset, const MailRecordRequest& request) {
    if (!context.control.checkpoint()) {
        return {CarveOutcome::Status::Stopped, {}, std::nullopt};
    }
    const std::string name = mailFileName(static_cast<std::uint64_t>(request.fileNumber));
    const std::filesystem::path path = outputs.pathOf(name);
    context.observer.statusChanged({SearchActivity::SavingMail, 0, path});
    std::optional<OutputFailure> failed;
    std::optional<OutputFile> file = outputs.create(name, request.existing, failed);
    if (!file) {
        return {CarveOutcome::Status::OutputFailed, {}, std::move(failed)};
    }
    std::array<std::byte, std::size_t{chunkSectors} * sectorSize> buffer;
    std::vector<std::uint64_t> unreadable;
    std::uint64_t offset = headerOffset;
    std::uint64_t remaining = request.messageLength;
    // Every sector read holds bytes of the mail, so every one that failed is named.
    while (remaining > 0) {
        const std::uint64_t skip = offset % sectorSize;
        const std::uint64_t sectors =
            std::min<std::uint64_t>(chunkSectors, (skip + remaining + sectorSize - 1) / sectorSize);
        reader.read(offset / sectorSize, sectors, buffer.data(), &unreadable);
        if (reader.isStopRequested()) {
            // A stop cuts the reader's retries short: the sectors it did not ask read as zeros
            // without being named, so the mail is dropped unfinished rather than kept so.
            return {CarveOutcome::Status::Stopped, {}, std::nullopt};
        }
        const std::uint64_t taken = std::min(remaining, sectors * sectorSize - skip);
        if (!file->write(buffer.data() + skip, taken)) {
            break; // the commit names the write's error
        }
        offset += taken;
        remaining -= taken;
    }
    if (std::string failure; !file->commit(&failure)) {
        return {CarveOutcome::Status::OutputFailed, {}, OutputFailure{path, failure}};
    }
    writtenHeaders.insert(headerOffset);
    return {CarveOutcome::Status::Written,
            {CarvedKind::Mail, request.fileNumber, headerOffset, request.messageLength, path,
             std::move(unreadable)},
            std::nullopt};
}

} // namespace kelvane
