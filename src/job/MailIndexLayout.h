// The on-disk layout of an IncrediMail message index (.imh) and what it says about its message
// file (.imm), shared by the raw mail search and the file repair.
//
// Message index, from its first byte (on disk: the start of a sector):
//   0   12  indexSignature: "V#04" (single-byte texts) or "V#05" (UTF-16 texts), then
//           3C 12 08 49 17 09 45 3E, which every record repeats at its offset 4
//   0..     index records, one after another; the first begins with the signature. The walks
//           find each by its marker:
//   0   4   recordMarker: 00 00 03 00
//   4   4   message length, little-endian (signed for the raw search, unsigned for the repair)
// The whole record (repair/IndexRecord.h reads it), offsets from its first byte, little-endian:
//   0   4   the version ("V#04", "V#05") in the first record; not read in the others
//   4   8   recordConstant
//   12  1   state: 01 a mail, 02 a mail the user deleted (kept until the mailbox is compacted)
//   13  25  not read
//   38  ..  To, From, Subject: each a 4-byte length, then the text (V#05: the length counts
//           UTF-16 units)
//   ..  4   sent time, 4 received time (Unix seconds, UTC), 4 not read
//   ..  ..  POP server name, with a length as above
//   ..  2   not read, then the marker's 4 bytes, the message length (4), the message's offset in
//           the message file (4), 4 not read; the next record begins after them
// Message file: RFC 822 messages back to back from offset 0 (on disk: a sector start), in the
// order of the records, so a message begins where the lengths of the records before it end.
#pragma once

#include "job/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::mail {

inline constexpr std::string_view indexSignature{"\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E",
                                                 12};
// The same signature in an index whose texts are UTF-16.
inline constexpr std::string_view indexSignatureV5{
    "\x56\x23\x30\x35\x3C\x12\x08\x49\x17\x09\x45\x3E", 12};
inline constexpr std::size_t indexVersionSize = 4; // "V#04", "V#05"
// The file repair recognises an index by the signature's first 8 bytes.
inline constexpr std::size_t indexSignaturePrefixSize = 8;
inline constexpr std::string_view recordMarker{"\0\0\x03\0", 4};
inline constexpr std::size_t recordLengthOffset = 4; // within the record
inline constexpr std::size_t recordLengthSize = 4;
// A record's marker and length: no other record begins inside them.
inline constexpr std::size_t recordFieldsSize = recordLengthOffset + recordLengthSize;

// True when either version's signature lies at `offset` of `bytes`.
inline bool hasIndexSignature(const ByteView& bytes, std::size_t offset) {
    return bytes.matches(offset, indexSignature) || bytes.matches(offset, indexSignatureV5);
}

inline constexpr std::size_t recordConstantOffset = 4;
inline constexpr std::string_view recordConstant{"\x3C\x12\x08\x49\x17\x09\x45\x3E", 8};
inline constexpr std::size_t recordStateOffset = 12;
inline constexpr std::uint8_t recordStateMail = 0x01;
inline constexpr std::uint8_t recordStateDeleted = 0x02;
inline constexpr std::size_t recordTextsOffset = 38;
inline constexpr std::size_t recordTextLengthSize = 4;
// After the Subject: the two times and 4 bytes not read.
inline constexpr std::size_t recordTimesSize = 12;
// Before the marker: 2 bytes not read. From its first byte to the record's end: the marker,
// the length, the offset and 4 bytes not read.
inline constexpr std::size_t recordBeforeMarkerSize = 2;
inline constexpr std::size_t recordFromMarkerSize = 16;
// A record longer than this is not read as one (its texts would be megabytes).
inline constexpr std::size_t maxIndexRecordLength = 256 * 1024;

// The raw search takes records of 1 to this many bytes; anything longer is not a record.
inline constexpr std::int64_t maxMessageLength = 512000;

} // namespace kelvane::mail
