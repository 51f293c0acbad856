// What the mail search looks for on a disk, and the sizes its scans work in.
//
// Message index file (.imh), from the start of the sector that holds its first byte:
//   0   12  IndexSignature: 56 23 30 34 3C 12 08 49 17 09 45 3E
//   12..512 the first index record begins somewhere here.
// Index record (records follow one another; the search finds each by its marker):
//   0   4   RecordMarker: 00 00 03 00
//   4   4   message length L, signed 32-bit little-endian; usable records hold 1 to 512000
// Message file (.imm): RFC 822 messages back to back, the first on a sector boundary, so a
// message begins at the sum of the lengths before it. Messages written by IncrediMail begin
// with one of the two header patterns below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::mail {

inline constexpr std::array<unsigned char, 12> indexSignature{0x56, 0x23, 0x30, 0x34, 0x3C, 0x12,
                                                              0x08, 0x49, 0x17, 0x09, 0x45, 0x3E};
inline constexpr std::array<unsigned char, 4> recordMarker{0x00, 0x00, 0x03, 0x00};
inline constexpr std::size_t recordLengthOffset = 4; // within the record
inline constexpr std::int64_t maxMessageLength = 512000;

inline constexpr std::string_view headerPatternDate = "MIME-Version: 1.0\r\nDate: ";
inline constexpr std::string_view headerPatternMessageId = "MIME-Version: 1.0\r\nMessage-Id: ";
// The part both patterns share.
inline constexpr std::string_view headerPatternStem = "MIME-Version: 1.0\r\n";
inline constexpr std::size_t longestHeaderPattern = headerPatternMessageId.size();

// A later record's message is taken off the chain only from a sector whose text names the
// IncrediMail client.
inline constexpr std::string_view incrediMailFrom = "From: IncrediMail";
inline constexpr std::string_view incrediMailXMailer = "X-Mailer: IncrediMail";
inline constexpr std::size_t incrediMailCheckBytes = 1024; // the header's sector and the next

// The scans: batches and carving windows of 1000 sectors, read in pieces of 20 sectors; a
// remainder of 50 sectors or fewer is never searched.
inline constexpr std::uint64_t batchSectors = 1000;
inline constexpr std::uint64_t minimumBatchSectors = 50;
inline constexpr std::uint32_t readPieceSectors = 20;
inline constexpr std::uint64_t windowSectors = 1000;
inline constexpr std::size_t windowBytes = windowSectors * 512;
// The last header start a window tests: a 31-byte pattern still fits before its end.
inline constexpr std::size_t lastWindowHeaderOffset = 511968;
// A marker found again on disk must lie wholly inside its sector.
inline constexpr std::uint32_t lastMarkerOffset = 508;
// A mail header line at the chain position: a field name of printable characters then ':'.
inline constexpr std::size_t longestHeaderFieldName = 76;

} // namespace kelvane::mail
