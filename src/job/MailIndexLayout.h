// The on-disk layout of an IncrediMail message index (.imh) and what it says about its message
// file (.imm), shared by the raw mail search and the file repair.
//
// Message index, from its first byte (on disk: the start of a sector):
//   0   12  indexSignature: 56 23 30 34 3C 12 08 49 17 09 45 3E
//   12..    index records, one after another, each found by its marker:
// Index record:
//   0   4   recordMarker: 00 00 03 00
//   4   4   message length, little-endian (signed for the raw search, unsigned for the repair)
// Message file: RFC 822 messages back to back from offset 0 (on disk: a sector start), in the
// order of the records, so a message begins where the lengths of the records before it end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::mail {

inline constexpr std::string_view indexSignature{"\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E",
                                                 12};
// The file repair recognises an index by the signature's first 8 bytes.
inline constexpr std::size_t indexSignaturePrefixSize = 8;
inline constexpr std::string_view recordMarker{"\0\0\x03\0", 4};
inline constexpr std::size_t recordLengthOffset = 4; // within the record
inline constexpr std::size_t recordLengthSize = 4;
// A record's marker and length: no other record begins inside them.
inline constexpr std::size_t recordFieldsSize = recordLengthOffset + recordLengthSize;
// The raw search takes records of 1 to this many bytes; anything longer is not a record.
inline constexpr std::int64_t maxMessageLength = 512000;

} // namespace kelvane::mail
