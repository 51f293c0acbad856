// Finds the message text of one index record in the data area and writes it as a numbered
// .eml file. A later record's message is looked for first where the chain of messages before
// it puts it, and taken from there when what begins there reads as a mail's header block;
// otherwise the data area is searched in passes for a header pattern at the record's
// in-sector offset, and a candidate is taken only when it passes its check (at offset 0, a
// chain's first message, the next message's "MIME"; elsewhere the IncrediMail sender or
// mailer). The mail is written from the accepted header itself, read at its own position on
// the disk, to its full length, naming the sectors that could not be read. A header written
// once in a run is never written again. An output that cannot be created, written or
// committed ends the carving with its reason. On request a message is also taken where its
// length ends it at the next mail of its chain.
#pragma once

#include "disk/ZeroFillReader.h"
#include "job/OutputNames.h"
#include "platform/OutputFile.h"
#include "raw/DiskScanIndex.h"
#include "raw/RawSearch.h"
#include "raw/SearchObserver.h"
#include "raw/SearchOutputs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace kelvane {

struct MailRecordRequest {
    std::uint32_t startOffset = 0;   // in-sector offset of the message off the chain (0 to 511)
    std::uint32_t messageLength = 0; // the record's length, 1 to 512000
    std::uint64_t recordSector = 0;
    std::uint64_t boundSector = 0; // the first pass moves its window while below bound − 1
    int fileNumber = 0;
    // The disk byte offset where the messages before this record end, when the chain knows it.
    std::optional<std::uint64_t> chainPosition;
    // What the output does when its name is taken meanwhile.
    ExistingTarget existing = ExistingTarget::Replace;
};

struct CarveOutcome {
    enum class Status { Written, NotFound, Stopped, OutputFailed };
    Status status = Status::NotFound;
    CarvedFile file; // when written: its header's disk byte offset, its length and name
    std::optional<OutputFailure> failure; // when the output could not be written
};

class MailCarver {
public:
    MailCarver(RawSearchContext& context, ZeroFillReader& reader, DiskScanIndex& index,
               SearchOutputs& outputs)
        : context(context), reader(reader), index(index), outputs(outputs) {}

    CarveOutcome carveMail(const MailRecordRequest& request);
    // The record's message when it ends exactly at `endOffset` (where the next mail of its
    // chain begins): written, marked as placed by that mail, when the bytes its length before
    // there read as a mail's header block and have not been written.
    CarveOutcome carveMailEndingAt(std::uint64_t endOffset, const MailRecordRequest& request);

    // The first sector at which a pass met a header pattern, whatever its check said; 0 for
    // none yet. A later record's pass before its index starts there.
    std::uint64_t firstDataSector() const { return firstData; }

private:
    enum class PassResult { Found, NotFound, Stopped };
    PassResult searchPass(std::uint64_t firstWindowSector, std::uint64_t boundSector,
                          const MailRecordRequest& request, std::uint64_t& headerOffset);
    PassResult searchBlocks(std::uint64_t firstSector, std::uint64_t lastSector,
                            std::uint64_t boundSector, const MailRecordRequest& request,
                            std::uint64_t& headerOffset);
    PassResult searchOpenCandidates(std::uint64_t firstSector, std::uint64_t lastSector,
                                    std::uint64_t boundSector, const MailRecordRequest& request,
                                    std::uint64_t& headerOffset);
    // Every offset of the block, with the open candidates it adds.
    std::vector<DiskScanIndex::Header> headersInBlock(std::uint64_t block);
    void followIndexGeneration();
    bool isAccepted(std::uint64_t headerOffset, const MailRecordRequest& request);
    bool beginsHeaderBlockAt(std::uint64_t byteOffset, std::uint32_t messageLength);
    CarveOutcome writeMail(std::uint64_t headerOffset, const MailRecordRequest& request);
    void reportWindow(std::uint64_t sector, std::uint64_t boundSector, std::uint64_t recordSector);

    RawSearchContext& context;
    ZeroFillReader& reader;
    DiskScanIndex& index;
    SearchOutputs& outputs;
    std::unordered_set<std::uint64_t> writtenHeaders;
    std::vector<std::byte> headerBytes; // the bytes a header block check reads
    // By in-sector offset (1 to 511): the header patterns of the blocks the index knows whose
    // sectors name the IncrediMail client and that have not been written. A message at such an
    // offset is taken by that check alone, which does not depend on the record, so the index
    // makes it once for each header as it reads the block.
    std::array<std::set<std::uint64_t>, sectorSize> openCandidates;
    // Every header pattern by in-sector offset, kept only until the job's first data sector
    // (the first header a pass comes upon, whatever its check says) is known.
    std::array<std::set<std::uint64_t>, sectorSize> headersUntilFirstData;
    std::size_t indexGeneration = 0;
    std::uint64_t firstData = 0; // of this search only: a new search starts without one
};

} // namespace kelvane
