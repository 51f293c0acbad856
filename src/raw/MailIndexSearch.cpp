// The mail search, a step of the batch scan (raw/BatchScan.h): batches of up to 1000 sectors
// are tested for the index signature at each sector start; once found, the batch is read again from
// the signature's sector and walked byte by byte for index records, each of which sends the carver
// after its message. A chain of records ends at a gap of two sectors, at a record of length 0 or
// less, or when its first record lies past the signature sector's first 512 bytes.
//
// Everything read comes from the disk: unreadable sectors are zeros; record lengths, counts
// and positions are untrusted and bounded (lengths to 512000, the walk to its batch).

#include "disk/ZeroFillReader.h"
#include "job/MailIndexLayout.h"
#include "job/Prefetch.h"
#include "raw/AddressBookSightings.h"
#include "raw/BatchScan.h"
#include "raw/DiskScanIndex.h"
#include "raw/MailCarver.h"
#include "raw/MailChecks.h"
#include "raw/RawSearch.h"
#include "raw/SearchOutputs.h"
#include "raw/SearchStops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <span>

namespace kelvane {

namespace {

// Batches of up to 1000 sectors, read in pieces of 20; a remainder of 50 sectors or fewer is
// never searched. The bytes after the batch are zeros; a record length that reaches into
// them is read from the disk instead.
BatchScanShape mailScanShape() {
    BatchScanShape shape;
    shape.batchSectors = 1000;
    shape.minimumBatchSectors = 50;
    shape.pieceSectors = 20;
    shape.overlapSectors = 1;
    shape.paddingBytes = 8;
    shape.batchActivity = SearchActivity::SearchingIndex;
    return shape;
}

// Reads the record's sector and the next one again from the disk and tells whether the record
// marker lies at `offset` (0 to 511): a marker late in a sector runs on into the next.
bool checkRecordMarker(ZeroFillReader& reader, std::uint64_t sector, std::uint32_t offset) {
    std::array<std::byte, 2 * sectorSize> bytes{};
    reader.read(sector, 2, bytes.data());
    return ByteView(bytes).matches(offset, mail::recordMarker);
}

// The record marker at `position` of the batch. The walk asks at every byte, so the bytes are
// compared in place, stopping at the first that differs, rather than through a call to memcmp.
bool hasRecordMarkerAt(ByteView bytes, std::uint64_t position) {
    const std::span<const std::byte> held = bytes.span();
    return position <= held.size() && held.size() - position >= mail::recordMarker.size() &&
           std::equal(mail::recordMarker.begin(), mail::recordMarker.end(),
                      held.begin() + static_cast<std::ptrdiff_t>(position),
                      [](char expected, std::byte got) {
                          return static_cast<std::byte>(expected) == got;
                      });
}

// The length field of the record whose marker is at `position` of the batch. A field that
// runs past the batch's own sectors is read from the disk: the bytes after the batch are only
// padding, and the walk does not come back to this record.
std::int32_t recordLength(ZeroFillReader& reader, ByteView batch, std::uint64_t batchSector,
                          std::uint64_t batchBytes, std::uint64_t position) {
    const std::uint64_t field = position + mail::recordLengthOffset;
    if (field + mail::recordLengthSize <= batchBytes) {
        return batch.get32s(field).value_or(0);
    }
    std::array<std::byte, 2 * sectorSize> bytes{};
    const std::uint64_t sector = batchSector + field / sectorSize;
    reader.read(sector, 2, bytes.data());
    return ByteView(bytes).get32s(field % sectorSize).value_or(0);
}

// The records since a chain's last mail whose messages were not found, looked back over when
// the messages are placed by the next mail: at most this many of the newest are kept.
constexpr std::size_t maxRecordsPlacedByNextMail = 1024;

struct UnfoundRecord {
    std::uint64_t recordSector = 0;
    std::uint32_t messageLength = 0;
};

// One chain of index records and what it has written so far.
struct IndexChain {
    bool signatureFound = false;
    std::uint64_t resumeSector = 0; // the signature sector + 1
    std::optional<std::uint64_t> previousSector;
    std::uint64_t lengthsBefore = 0; // of the chain's records so far: the next message's offset
    std::optional<std::uint64_t> lastMailStart; // disk byte offset of the last mail written
    std::optional<std::uint64_t> lastMailEnd;   // disk byte offset after the last mail written
    std::uint64_t lengthsSinceMail = 0;
    std::deque<UnfoundRecord> unfound; // newest last
    // Batches overlap; a disk position the chain has walked is not walked again, so that no
    // record is taken twice. Each position is a record at most once: two records in one sector
    // are two mails, whatever their lengths. A record's marker and length count as walked
    // once the record is taken.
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

enum class WalkEnd { BatchDone, Restart, Stopped, OutputFailed };

class MailIndexSearch {
public:
    explicit MailIndexSearch(RawSearchContext& context)
        : context(context), job(context.job), reader(context.reader, jobDevicePath(job)),
          index(reader), outputs(context), carver(context, reader, index, outputs),
          scan(context, reader, mailScanShape()) {
        if (AddressBookSightings* sightings = context.addressBookSightings) {
            const auto show = [sightings](std::uint64_t first, std::span<const std::byte> bytes,
                                          std::span<const std::uint64_t> unreadable) {
                sightings->take(first, bytes, unreadable);
            };
            index.watchRuns(show);
            scan.watchRuns(show);
        }
    }

    SearchResult run();

private:
    BatchStep visit(ScanBatch& batch);
    WalkEnd walkSectorStarts(ByteView bytes, std::uint64_t batchSize, std::uint64_t& stopPosition);
    WalkEnd walkRecords(ByteView bytes, std::uint64_t batchSize, std::uint64_t& stopPosition);
    // The first position from `from` on (before `last`) at which the record walk does anything:
    // a record marker, or the first of a sector that ends the chain; `last` when none.
    std::uint64_t nextWalkStep(ByteView bytes, std::uint64_t from, std::uint64_t last) const;
    std::optional<WalkEnd> takeRecord(ByteView bytes, std::uint64_t position,
                                      std::uint64_t byteLength, std::uint64_t& stopPosition);
    std::optional<WalkEnd> carveRecord(std::uint64_t recordSector, std::uint32_t offsetInSector,
                                       std::int32_t messageLength);
    std::optional<WalkEnd> carveBeforeMail(std::uint64_t nextMailStart);
    std::optional<WalkEnd> takeOutcome(const CarveOutcome& outcome);
    MailRecordRequest requestFor(std::uint64_t recordSector, std::uint32_t messageLength) const;
    WalkEnd endChain(std::uint64_t nextSector, std::uint64_t& stopPosition);

    RawSearchContext& context;
    RecoveryJob& job;
    ZeroFillReader reader;
    DiskScanIndex index;
    SearchOutputs outputs;
    MailCarver carver;
    BatchScan scan;
    std::uint64_t carverBoundSector = 0;
    std::uint64_t current = 0; // the first sector of the batch walked
    IndexChain chain;
    SearchResult result;
};

SearchResult MailIndexSearch::run() {
    job.filesRecovered = 0;
    const SearchStops stops = mailSearchStops(job.range);
    carverBoundSector = stops.carverBoundSector;
    result.stopped = scan.run(stops.batches, [this](ScanBatch& batch) { return visit(batch); });
    result.firstDataSector = carver.firstDataSector();
    return result;
}

// One batch: walk its records when a chain is open, else look for an index signature at its
// sector starts.
BatchStep MailIndexSearch::visit(ScanBatch& batch) {
    current = batch.firstSector();
    const std::uint64_t batchSize = batch.sectorCount();
    std::uint64_t stopPosition = 0;
    WalkEnd walked = WalkEnd::BatchDone;
    if (chain.signatureFound) {
        walked = walkRecords(batch.bytes(), batchSize, stopPosition);
    } else if (const auto known = index.knownSignature(current, current + batchSize)) {
        // The carver has read these sectors already: no need to read them again.
        if (*known) {
            chain.start(**known);
            current = **known;
            walked = WalkEnd::Restart;
        } else {
            stopPosition = batchSize * sectorSize;
        }
    } else {
        walked = walkSectorStarts(batch.bytes(), batchSize, stopPosition);
    }
    if (walked == WalkEnd::Stopped) {
        return BatchStep::stop();
    }
    if (walked == WalkEnd::OutputFailed) {
        return BatchStep::finish(); // the result names the output and why
    }
    if (walked == WalkEnd::Restart) {
        return BatchStep::restartAt(current); // the same batch size, now from the signature
    }
    if (!batch.isFull()) {
        return BatchStep::finish(); // a short batch is the range's last
    }
    // The next batch begins at the sector before the one the walk stopped in, so that a
    // signature or record lying across the border is seen whole.
    const std::uint64_t sectorsWalked = stopPosition / sectorSize;
    return BatchStep::moveTo(current +
                             (stopPosition > sectorSize ? sectorsWalked - 1 : sectorsWalked));
}

WalkEnd MailIndexSearch::walkSectorStarts(ByteView bytes, std::uint64_t batchSize,
                                          std::uint64_t& stopPosition) {
    const std::uint64_t byteLength = batchSize * sectorSize;
    // The signature is matched within the batch's own sectors.
    const ByteView own = bytes.sub(0, byteLength);
    std::uint64_t position = 0;
    for (; position < byteLength - 5; position += sectorSize) {
        prefetchAhead(own.span(), position);
        if (mail::hasIndexSignature(own, position)) {
            const std::uint64_t signatureSector = current + position / sectorSize;
            chain.start(signatureSector);
            current = signatureSector;
            return WalkEnd::Restart;
        }
    }
    stopPosition = position;
    return WalkEnd::BatchDone;
}

WalkEnd MailIndexSearch::walkRecords(ByteView bytes, std::uint64_t batchSize,
                                     std::uint64_t& stopPosition) {
    const std::uint64_t byteLength = batchSize * sectorSize;
    const std::uint64_t batchOffset = current * sectorSize;
    const std::uint64_t last = byteLength - 5; // the walk tests the positions before it
    std::uint64_t position = 0;
    if (chain.walkedLimit > batchOffset) {
        position = std::min(chain.walkedLimit - batchOffset, last);
    }
    // Every position is a step of the walk; only a record marker or the start of a gap can do
    // anything, so the walk goes from one of those to the next.
    while (position < last) {
        const std::uint64_t next = nextWalkStep(bytes, position, last);
        chain.walkedLimit = batchOffset + std::min(next, last - 1) + 1;
        if (next >= last) {
            position = last;
            break;
        }
        position = next;
        if (const std::optional<WalkEnd> ended =
                takeRecord(bytes, position, byteLength, stopPosition)) {
            return *ended;
        }
        // A record taken here has marked its fields walked.
        position = std::max(position + 1, std::min(chain.walkedLimit - batchOffset, last));
    }
    stopPosition = position;
    return WalkEnd::BatchDone;
}

std::uint64_t MailIndexSearch::nextWalkStep(ByteView bytes, std::uint64_t from,
                                            std::uint64_t last) const {
    // A position in the sector two past the chain's last record ends the chain.
    std::uint64_t gap = last;
    if (chain.previousSector) {
        const std::uint64_t gapSector = *chain.previousSector + 2;
        gap = gapSector <= current ? from
                                   : std::clamp((gapSector - current) * sectorSize, from, last);
    }
    // A marker's third byte is its only one that is not zero: look for that byte.
    constexpr std::size_t markedByte = 2;
    static_assert(mail::recordMarker[markedByte] == '\x03');
    const std::span<const std::byte> held = bytes.span();
    for (std::uint64_t at = from; at < gap;) {
        const std::uint64_t searchEnd = std::min<std::uint64_t>(gap + markedByte, held.size());
        if (at + markedByte >= searchEnd) {
            break;
        }
        const void* hit = std::memchr(held.data() + at + markedByte, 0x03,
                                      static_cast<std::size_t>(searchEnd - at - markedByte));
        if (hit == nullptr) {
            break;
        }
        const auto candidate =
            static_cast<std::uint64_t>(static_cast<const std::byte*>(hit) - held.data()) -
            markedByte;
        if (candidate >= gap) {
            break;
        }
        if (hasRecordMarkerAt(bytes, candidate)) {
            return candidate;
        }
        at = candidate + 1;
    }
    return gap;
}

// The record and gap tests at one position of the walk; a value when the walk ends here.
std::optional<WalkEnd> MailIndexSearch::takeRecord(ByteView bytes, std::uint64_t position,
                                                   std::uint64_t byteLength,
                                                   std::uint64_t& stopPosition) {
    const std::uint64_t sector = current + position / sectorSize;
    const auto sectorsPastPrevious = [&] {
        return static_cast<std::int64_t>(sector - *chain.previousSector);
    };
    if (position + 4 < byteLength && hasRecordMarkerAt(bytes, position)) {
        if (!chain.previousSector && position > sectorSize) {
            return endChain(chain.resumeSector, stopPosition); // no record near the signature
        }
        if (chain.previousSector && sectorsPastPrevious() > 1) {
            return endChain(*chain.previousSector, stopPosition);
        }
        const std::int32_t length = recordLength(reader, bytes, current, byteLength, position);
        if (length > mail::maxMessageLength) {
            return std::nullopt; // not a record
        }
        if (length <= 0) {
            return endChain(chain.previousSector.value_or(chain.resumeSector), stopPosition);
        }
        return carveRecord(sector, static_cast<std::uint32_t>(position % sectorSize), length);
    }
    if (chain.previousSector && sectorsPastPrevious() > 1) {
        return endChain(*chain.previousSector, stopPosition);
    }
    return std::nullopt;
}

// Sends the carver after one record's message and moves the chain on. A value when the walk
// ends here: a stop, or an output that could not be written.
std::optional<WalkEnd> MailIndexSearch::carveRecord(std::uint64_t recordSector,
                                                    std::uint32_t offsetInSector,
                                                    std::int32_t messageLength) {
    const bool isFirst = !chain.previousSector;
    const auto length = static_cast<std::uint32_t>(messageLength);
    bool written = false;
    if (checkRecordMarker(reader, recordSector, offsetInSector)) {
        MailRecordRequest request = requestFor(recordSector, length);
        request.startOffset =
            isFirst ? 0 : static_cast<std::uint32_t>(chain.lengthsBefore % sectorSize);
        if (!isFirst && chain.lastMailEnd) {
            request.chainPosition = *chain.lastMailEnd + chain.lengthsSinceMail;
        }
        const CarveOutcome outcome = carver.carveMail(request);
        if (const std::optional<WalkEnd> ended = takeOutcome(outcome)) {
            return ended;
        }
        if (outcome.status == CarveOutcome::Status::Written) {
            written = true;
            const std::uint64_t start = outcome.file.byteOffset;
            // Found off the chain: the chain has not tested the places the records since its
            // last mail have just before this one.
            if (context.placesMailsBeforeNextMail && start != request.chainPosition) {
                if (const std::optional<WalkEnd> ended = carveBeforeMail(start)) {
                    return ended;
                }
            }
            chain.lastMailStart = start;
            chain.lastMailEnd = start + length;
            chain.lengthsSinceMail = 0;
            chain.unfound.clear();
        }
    }
    if (!written) {
        chain.lengthsSinceMail += length;
        if (context.placesMailsBeforeNextMail) {
            chain.unfound.push_back({recordSector, length});
            if (chain.unfound.size() > maxRecordsPlacedByNextMail) {
                chain.unfound.pop_front();
            }
        }
    }
    chain.lengthsBefore += length;
    chain.previousSector = recordSector;
    // The record's own marker and length are walked with it: a length such as 768 (00 03 00 00)
    // reads, with the marker's last byte, as another marker whose length is the record's next
    // bytes, and that would end the chain or add a mail that is not there.
    chain.walkedLimit = std::max(chain.walkedLimit, recordSector * sectorSize + offsetInSector +
                                                        mail::recordFieldsSize);
    return std::nullopt;
}

// The records since the chain's last mail whose messages were not found, newest first: each
// message is taken when its length ends it exactly where the mail after it begins (the one
// just written, then each taken here), and stops the look back where it is not. Past a break
// in the message file, a mail without IncrediMail's mark lies just before the first marked
// one. The look back never goes before the range, nor into the chain's last mail.
std::optional<WalkEnd> MailIndexSearch::carveBeforeMail(std::uint64_t nextMailStart) {
    const std::uint64_t rangeStart =
        job.range.firstSector <= std::numeric_limits<std::uint64_t>::max() / sectorSize
            ? job.range.firstSector * sectorSize
            : std::numeric_limits<std::uint64_t>::max();
    std::uint64_t end = nextMailStart;
    for (auto record = chain.unfound.rbegin(); record != chain.unfound.rend(); ++record) {
        if (record->messageLength > end || end - record->messageLength < rangeStart) {
            break;
        }
        const std::uint64_t start = end - record->messageLength;
        if (chain.lastMailStart && start < *chain.lastMailEnd && *chain.lastMailStart < end) {
            break;
        }
        const CarveOutcome outcome =
            carver.carveMailEndingAt(end, requestFor(record->recordSector, record->messageLength));
        if (const std::optional<WalkEnd> ended = takeOutcome(outcome)) {
            return ended;
        }
        if (outcome.status != CarveOutcome::Status::Written) {
            break;
        }
        end = start;
    }
    return std::nullopt;
}

// What every record asks of the carver, whatever its place in the chain.
MailRecordRequest MailIndexSearch::requestFor(std::uint64_t recordSector,
                                              std::uint32_t messageLength) const {
    MailRecordRequest request;
    request.messageLength = messageLength;
    request.recordSector = recordSector;
    request.boundSector = carverBoundSector;
    request.fileNumber = static_cast<int>(result.files.size());
    request.existing = job.replaceExistingOutputs ? ExistingTarget::Replace : ExistingTarget::Keep;
    return request;
}

// Counts and shows a mail the carver wrote. A value when the walk ends here: a stop, or an
// output that could not be written.
std::optional<WalkEnd> MailIndexSearch::takeOutcome(const CarveOutcome& outcome) {
    switch (outcome.status) {
    case CarveOutcome::Status::Stopped:
        return WalkEnd::Stopped;
    case CarveOutcome::Status::OutputFailed:
        result.failure = outcome.failure;
        return WalkEnd::OutputFailed;
    case CarveOutcome::Status::NotFound:
        return std::nullopt;
    case CarveOutcome::Status::Written:
        break;
    }
    CarvedFile file = outcome.file;
    file.indexSector = chain.resumeSector - 1;
    result.files.push_back(std::move(file));
    const int mailsWritten = static_cast<int>(result.files.size());
    job.filesRecovered = mailsWritten;
    job.lastFileRecovered = outcome.file.outputPath.string();
    context.observer.fileCarved(result.files.back());
    context.observer.filesCounted(mailsWritten);
    return std::nullopt;
}

WalkEnd MailIndexSearch::endChain(std::uint64_t nextSector, std::uint64_t& stopPosition) {
    current = nextSector;
    chain.end();
    stopPosition = sectorSize;
    return WalkEnd::BatchDone;
}

} // namespace

SearchResult searchMailIndex(RawSearchContext& context) {
    // Set before the search's read-ahead threads start, cleared after they end.
    const ReaderStopScope stopScope(context.reader, context.control);
    MailIndexSearch search(context);
    return search.run();
}

} // namespace kelvane
