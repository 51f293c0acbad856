// One record of a message index as typed data: whether the user deleted the mail, its To, From
// and Subject, its sent and received times, and its message's size and offset in the message
// file (the layout is in job/MailIndexLayout.h). The bytes are untrusted: every length is
// checked against the record's own end, and a record that does not fit the layout gives the
// reason instead of a record.
#pragma once

#include "job/ByteView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

// How an index stores its texts, told by its first record's version.
enum class IndexVersion {
    SingleByte, // "V#04": bytes as the mailer's code page wrote them
    Utf16,      // "V#05": UTF-16LE, given here as UTF-8
};

// The version the first bytes of an index name; nothing when they are no index signature.
std::optional<IndexVersion> indexVersionOf(const ByteView& indexStart);

struct IndexRecord {
    bool isDeleted = false;
    std::string to;
    std::string from;
    std::string subject;
    std::uint32_t sentTime = 0; // Unix seconds, UTC
    std::uint32_t receivedTime = 0;
    std::uint32_t messageSize = 0;
    std::uint32_t messageOffset = 0; // in the message file, as the record says
};

struct IndexRecordParse {
    std::optional<IndexRecord> record;
    std::string problem; // why the bytes are no record of the layout; empty with a record
};

// Reads the record whose bytes are exactly `record`: from its first byte to the 4 bytes after
// its message offset. Fits only when the texts' lengths lead exactly to the marker 16 bytes
// before the end.
IndexRecordParse parseIndexRecord(const ByteView& record, IndexVersion version);

} // namespace kelvane
