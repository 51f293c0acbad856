// The tests the mail search applies to bytes it has read, and the facts about message text they
// test for. Pure functions over byte views, so that they are tested and fuzzed without a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::mail {

using Bytes = std::span<const std::byte>;

// Messages written by IncrediMail begin with one of these two header patterns.
inline constexpr std::string_view headerPatternDate = "MIME-Version: 1.0\r\nDate: ";
inline constexpr std::string_view headerPatternMessageId = "MIME-Version: 1.0\r\nMessage-Id: ";
// The part both patterns share.
inline constexpr std::string_view headerPatternStem = "MIME-Version: 1.0\r\n";

// A later record's message is taken off the chain only from a sector whose text names the
// IncrediMail client.
inline constexpr std::string_view incrediMailFrom = "From: IncrediMail";
inline constexpr std::string_view incrediMailXMailer = "X-Mailer: IncrediMail";

// A mail header line: a field name of 1 to this many printable characters then ':'.
inline constexpr std::size_t longestHeaderFieldName = 76;
// A header block is taken for a mail's only when it names at least one of these (in any case).
inline constexpr std::string_view mailHeaderNames[] = {
    "From", "Date", "Message-ID", "MIME-Version", "Received", "Return-Path", "To", "Subject"};

// The 12 bytes at `offset` are the index signature, of either version.
bool hasIndexSignatureAt(Bytes bytes, std::size_t offset);
// One of the two header patterns begins at `offset`.
bool hasHeaderPatternAt(Bytes bytes, std::size_t offset);
// The next message's "MIME" in one sector: byte k is 'M', k+1 'I', k+2 'M' or k+3 'E' (any one
// suffices); bytes past the sector do not match.
bool hasMimeLetterAt(Bytes sector, std::size_t k);
// The text of `bytes` up to its first zero byte names the IncrediMail client as sender or mailer.
bool namesIncrediMail(Bytes bytes);
// A mail's header block begins at `offset`: every line from there up to a blank line (or up
// to the end of `bytes`) is a header line (a field name of 1 to 76 printable characters other
// than ':', then ':' and a value) or the folded continuation of one (it begins with a space or
// a tab), and at least one of the header names every mail has is among them. Lines end with
// CR LF or LF; a value holds no control characters but tabs.
bool beginsHeaderBlock(Bytes bytes, std::size_t offset);

} // namespace kelvane::mail
