// The mail search: batches of up to 1000 sectors are tested for the index signature at each
// sector start; once found, the batch is read again from the signature's sector and walked
// byte by byte for index records, each of which sends the carver after its message. A chain
// of records ends at a gap of two sectors, at a record of length 0 or less, or when its first
// record lies past the signature sector's first 512 bytes.
//
// Everything read comes from the disk: unreadable sectors are zeros; record lengths, counts
// and positions are untrusted and bounded (lengths to 512000, the walk to its batch).
#include "raw/MailIndexSearch.h"

#include "raw/DiskScanIndex.h"
#include "raw/MailCarver.h"
#include "raw/MailChecks.h"
#include "raw/MailLayout.h"
#include "raw/RawSearch.h"
#include "raw/SearchProgress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace kelvane {

namespace {

// Record lengths are read 4 bytes past a marker that may sit at the batch's very end: the
// bytes past the batch read as zeros.
constexpr std::size_t batchPadding = 8;

// One chain of index records and what it has written so far.
struct IndexChain {
    bool signatureFound = false;
    std::uint64_t resumeSector = 0; // the signature sector + 1
    std::optional<std::uint64_t> previousSector;
    std::int32_t previousLength = 0;
    std::uint64_t lengthsBefore = 0; // of the chain's records so far: the next message's offset
    std::optional<std::uint64_t> lastMailEnd; // disk byte offset after the last mail written
    std::uint64_t lengthsSinceMail = 0;
    // Batches overlap; a disk position the chain has walked is not walked again, so that no
    // record is taken twice.
    std::uint64_t walkedLimit = 0;

    void start(std::uint64_t signatureSector) {
        *this = IndexChain();
        signatureFound = true;
        resumeSector = signatureSector + 1;
        walkedLimit = signatureSector * sectorSize;
    }
    void end() {
        signatureFound = false;
        previousSector.reset();
    }
};

enum class WalkEnd { BatchDone, Restart, Stopped };

class MailIndexSearch {
public:
    explicit MailIndexSearch(RawSearchContext& context)
        : context(context), job(context.job), reader(context.reader, jobDevicePath(job)),
          index(reader), carver(context, reader, index),
          batch(mail::batchSectors * sectorSize + batchPadding) {}

    void run();

private:
    void readBatch(std::int64_t batchSize);
    void report(std::uint64_t endSector);
    WalkEnd walkSectorStarts(std::int64_t batchSize, std::uint64_t& stopPosition);
    WalkEnd walkRecords(std::int64_t batchSize, std::uint64_t endSector,
                        std::uint64_t& stopPosition);
    std::optional<WalkEnd> takeRecord(std::uint64_t position, std::uint64_t byteLength,
                                      std::uint64_t endSector, std::uint64_t& stopPosition);
    bool carveRecord(std::uint64_t recordSector, std::uint32_t offsetInSector,
                     std::int32_t messageLength, std::uint64_t endSector);
    WalkEnd endChain(std::uint64_t nextSector, std::uint64_t& stopPosition);

    RawSearchContext& context;
    RecoveryJob& job;
    ZeroFillReader reader;
    DiskScanIndex index;
    MailCarver carver;
    std::vector<std::byte> batch;
    std::uint64_t current = 0;
    IndexChain chain;
    int mailsWritten = 0;
};

void MailIndexSearch::run() {
    current = job.range.firstSector;
    const std::uint64_t endSector = std::min(job.endSector(), lastSearchableSector);
    std::int64_t batchSize = mailBatchSectors(current, endSector);
    job.filesRecovered = 0;

    while (endSector > 0 && current < endSector - 1 &&
           batchSize > static_cast<std::int64_t>(mail::minimumBatchSectors)) {
        if (!context.control.checkpoint()) {
            return;
        }
        std::uint64_t stopPosition = 0;
        WalkEnd walked = WalkEnd::BatchDone;
        if (chain.signatureFound) {
            readBatch(batchSize);
            report(endSector);
            walked = walkRecords(batchSize, endSector, stopPosition);
        } else if (const auto known = index.knownSignature(
                       current, current + static_cast<std::uint64_t>(batchSize))) {
            // The carver has read these sectors already: no need to read them again.
            report(endSector);
            if (*known) {
                chain.start(**known);
                current = **known;
                walked = WalkEnd::Restart;
            } else {
                stopPosition = static_cast<std::uint64_t>(batchSize) * sectorSize;
            }
        } else {
            readBatch(batchSize);
            report(endSector);
            walked = walkSectorStarts(batchSize, stopPosition);
        }
        if (walked == WalkEnd::Stopped) {
            return;
        }
        if (walked == WalkEnd::Restart) {
            continue; // the same batch size again, now from the signature's sector
        }
        if (batchSize < static_cast<std::int64_t>(mail::batchSectors)) {
            return;
        }
        const std::uint64_t sectorsWalked = stopPosition / sectorSize;
        current += stopPosition > sectorSize ? sectorsWalked - 1 : sectorsWalked;
        batchSize = mailBatchSectors(current, endSector);
    }
}

void MailIndexSearch::readBatch(std::int64_t batchSize) {
    // The batch is read in pieces of 20 sectors, so a batch of 55 sectors reads 60.
    const std::uint64_t pieces =
        (static_cast<std::uint64_t>(batchSize) + mail::readPieceSectors - 1) /
        mail::readPieceSectors;
    const std::uint64_t sectors = pieces * mail::readPieceSectors;
    reader.read(current, sectors, batch.data());
    std::fill(batch.begin() + static_cast<std::ptrdiff_t>(sectors * sectorSize), batch.end(),
              std::byte{0});
}

void MailIndexSearch::report(std::uint64_t endSector) {
    context.view.setStatusText("Searching .IMH File...");
    context.view.setSectorText(std::to_string(current) + " / " + std::to_string(endSector));
    context.view.setProgress(progressPercent(current, endSector));
    job.lastBatchSector = current;
}

WalkEnd MailIndexSearch::walkSectorStarts(std::int64_t batchSize, std::uint64_t& stopPosition) {
    const std::uint64_t byteLength = static_cast<std::uint64_t>(batchSize) * sectorSize;
    const std::span<const std::byte> bytes(batch.data(), byteLength);
    std::uint64_t position = 0;
    for (; position < byteLength - 5; position += sectorSize) {
        if (mail::hasIndexSignatureAt(bytes, position)) {
            const std::uint64_t signatureSector = current + position / sectorSize;
            chain.start(signatureSector);
            current = signatureSector;
            return WalkEnd::Restart;
        }
    }
    stopPosition = position;
    return WalkEnd::BatchDone;
}

WalkEnd MailIndexSearch::walkRecords(std::int64_t batchSize, std::uint64_t endSector,
                                     std::uint64_t& stopPosition) {
    const std::uint64_t byteLength = static_cast<std::uint64_t>(batchSize) * sectorSize;
    const std::uint64_t batchOffset = current * sectorSize;
    std::uint64_t position = 0;
    if (chain.walkedLimit > batchOffset) {
        position = std::min(chain.walkedLimit - batchOffset, byteLength - 5);
    }
    for (; position < byteLength - 5; ++position) {
        chain.walkedLimit = batchOffset + position + 1;
        if (const std::optional<WalkEnd> ended =
                takeRecord(position, byteLength, endSector, stopPosition)) {
            return *ended;
        }
    }
    stopPosition = position;
    return WalkEnd::BatchDone;
}

// The record and gap tests at one position of the walk; a value when the walk ends here.
std::optional<WalkEnd> MailIndexSearch::takeRecord(std::uint64_t position, std::uint64_t byteLength,
                                                   std::uint64_t endSector,
                                                   std::uint64_t& stopPosition) {
    const std::span<const std::byte> bytes(batch);
    const std::uint64_t sector = current + position / sectorSize;
    const auto sectorsPastPrevious = [&] {
        return static_cast<std::int64_t>(sector - *chain.previousSector);
    };
    if (position + 4 < byteLength && mail::hasRecordMarkerAt(bytes, position)) {
        if (!chain.previousSector && position > sectorSize) {
            return endChain(chain.resumeSector, stopPosition); // no record near the signature
        }
        if (chain.previousSector && sectorsPastPrevious() > 1) {
            return endChain(*chain.previousSector, stopPosition);
        }
        const std::int32_t length =
            mail::readLengthAt(bytes, position + mail::recordLengthOffset).value_or(0);
        if (length > mail::maxMessageLength) {
            return std::nullopt; // not a record
        }
        const auto signedCurrent = static_cast<std::int64_t>(current);
        if (chain.previousSector && sector == *chain.previousSector &&
            (length + signedCurrent) % sectorSize ==
                (chain.previousLength + signedCurrent) % sectorSize) {
            return std::nullopt; // the same record again
        }
        if (length <= 0) {
            return endChain(chain.previousSector.value_or(chain.resumeSector), stopPosition);
        }
        if (!carveRecord(sector, static_cast<std::uint32_t>(position % sectorSize), length,
                         endSector)) {
            return WalkEnd::Stopped;
        }
        return std::nullopt;
    }
    if (chain.previousSector && sectorsPastPrevious() > 1) {
        return endChain(*chain.previousSector, stopPosition);
    }
    return std::nullopt;
}

// Sends the carver after one record's message and moves the chain on. False when the run
// must stop.
bool MailIndexSearch::carveRecord(std::uint64_t recordSector, std::uint32_t offsetInSector,
                                  std::int32_t messageLength, std::uint64_t endSector) {
    const bool isFirst = !chain.previousSector;
    bool written = false;
    if (checkRecordMarker(reader, recordSector, offsetInSector)) {
        MailRecordRequest request;
        request.startOffset =
            isFirst ? 0 : static_cast<std::uint32_t>(chain.lengthsBefore % sectorSize);
        request.messageLength = static_cast<std::uint32_t>(messageLength);
        request.recordSector = recordSector;
        request.boundSector = endSector - 1;
        request.fileNumber = mailsWritten;
        if (!isFirst && chain.lastMailEnd) {
            request.chainPosition = *chain.lastMailEnd + chain.lengthsSinceMail;
        }
        const CarveOutcome outcome = carver.carveMail(request);
        if (outcome.status == CarveOutcome::Status::Stopped) {
            return false;
        }
        if (outcome.status == CarveOutcome::Status::Written) {
            written = true;
            ++mailsWritten;
            job.filesRecovered = mailsWritten;
            context.view.setCountText(std::to_string(mailsWritten));
            chain.lastMailEnd = outcome.headerOffset + request.messageLength;
            chain.lengthsSinceMail = 0;
        }
    }
    if (!written) {
        chain.lengthsSinceMail += static_cast<std::uint64_t>(messageLength);
    }
    chain.lengthsBefore += static_cast<std::uint64_t>(messageLength);
    chain.previousSector = recordSector;
    chain.previousLength = messageLength;
    return true;
}

WalkEnd MailIndexSearch::endChain(std::uint64_t nextSector, std::uint64_t& stopPosition) {
    current = nextSector;
    chain.end();
    stopPosition = sectorSize;
    return WalkEnd::BatchDone;
}

} // namespace

bool checkRecordMarker(ZeroFillReader& reader, std::uint64_t sector, std::uint32_t offset) {
    if (offset > mail::lastMarkerOffset) {
        return false;
    }
    std::array<std::byte, sectorSize> bytes{};
    reader.read(sector, 1, bytes.data());
    return mail::hasRecordMarkerAt(bytes, offset);
}

std::int64_t mailBatchSectors(std::uint64_t currentSector, std::uint64_t endSector) {
    const auto left = static_cast<std::int64_t>(endSector - currentSector);
    return left <= static_cast<std::int64_t>(mail::batchSectors)
               ? left
               : static_cast<std::int64_t>(mail::batchSectors);
}

void searchMailIndex(RawSearchContext& context) {
    MailIndexSearch search(context);
    search.run();
}

} // namespace kelvane
