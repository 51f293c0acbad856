// Disk images with deleted IncrediMail mailboxes, built by code for the mail search tests, the
// fuzz target's seeds and the benchmarks: index files (signature, records of chosen sizes and
// lengths), messages back to back as the message file stores them, decoy headers and older
// copies anywhere, and sectors that fail through MemoryDisk::failSector.
#pragma once

#include "support/FakeDevices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test {

enum class FirstHeader { MimeDate, MimeMessageId, ReturnPath, Received };

struct MessageOptions {
    FirstHeader firstHeader = FirstHeader::MimeDate;
    bool fromIncrediMail = true;
    std::size_t bodyBytes = 300;
    bool withAttachment = false;
};

// An RFC 822 message as IncrediMail stores it, numbered so that no two are alike.
std::string makeMessage(int number, const MessageOptions& options = {});

struct IndexRecordSpec {
    std::int32_t messageLength = 0;
    std::size_t recordSize = 120; // bytes from this record's marker to the next one's
};

// Records for messages stored back to back, with the given record sizes taken in turn.
std::vector<IndexRecordSpec> recordsFor(const std::vector<std::string>& messages,
                                        const std::vector<std::size_t>& recordSizes = {120});

class MailImageBuilder {
public:
    explicit MailImageBuilder(std::uint64_t sectorCount) : image(sectorCount) {}

    MemoryDisk& disk() { return image; }
    MemoryDisk take() { return std::move(image); }

    // An index file whose first byte begins `sector`: the signature, filler, then the records
    // from `firstRecordOffset` on, each followed by filler up to its record size. The disk byte
    // offset of each record.
    std::vector<std::uint64_t> putIndex(std::uint64_t sector,
                                        const std::vector<IndexRecordSpec>& records,
                                        std::size_t firstRecordOffset = 64);
    // Records alone, from a disk byte offset (a chain continued past a gap, a stray record).
    std::vector<std::uint64_t> putRecords(std::uint64_t byteOffset,
                                          const std::vector<IndexRecordSpec>& records);
    // Messages back to back from `byteOffset`; the disk byte offset of each.
    std::vector<std::uint64_t> putMessages(std::uint64_t byteOffset,
                                           const std::vector<std::string>& messages);
    void put(std::uint64_t byteOffset, std::string_view bytes) { image.put(byteOffset, bytes); }

private:
    MemoryDisk image;
};

} // namespace kelvane::test
