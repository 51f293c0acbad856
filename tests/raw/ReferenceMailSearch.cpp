/*
 * Walks a sector range in batches, looks for a signature at sector starts and then follows the
 * chain of records behind it byte by byte. A record gives a length but no position, so the walk
 * hands that length and sums of earlier ones to the carve, which locates the mail's text and
 * writes it to a file. Written mails are remembered by byte offset for the whole run, so the carve
 * does not pick one twice. The caller gets the sector of the first header a scan met, or 0.
 */
#include "ReferenceMailSearch.h"

#include "job/OutputNames.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string_view>
#include <vector>

namespace kelvane::test {

namespace {

constexpr std::uint64_t S = 512;
// Caps the range so that a sector number times 512 is at most 2^63 and still fits an unsigned
// 64-bit byte offset.
constexpr std::uint64_t lastSector = std::uint64_t{1} << 54;

// The byte tests, written out here rather than taken from the search they check.
bool bytesAt(const std::vector<std::byte>& bytes, std::uint64_t at, std::string_view expected) {
    return at + expected.size() <= bytes.size() &&
           std::memcmp(bytes.data() + at, expected.data(), expected.size()) == 0;
}
bool signatureAt(const std::vector<std::byte>& bytes, std::uint64_t at) {
    return bytesAt(bytes, at,
                   std::string_view("\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E", 12));
}
bool markerAt(const std::vector<std::byte>& bytes, std::uint64_t at) {
    // The explicit length matters: a view built from the bare literal would end at its first zero
    // byte, be empty and match everywhere.
    return bytesAt(bytes, at, std::string_view("\0\0\x03\0", 4));
}
// Reads four bytes as little-endian, so 14 05 00 00 gives 1300. The caller must make sure four
// bytes are there. A set top bit comes out negative, which the walk treats as the end of a chain.
std::int32_t lengthAt(const std::vector<std::byte>& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value * 256 + std::to_integer<std::uint32_t>(bytes[at + static_cast<unsigned>(i)]);
    }
    return static_cast<std::int32_t>(value);
}
bool headerAt(const std::vector<std::byte>& bytes, std::uint64_t at) {
    return bytesAt(bytes, at, "MIME-Version: 1.0\r\nDate: ") ||
           bytesAt(bytes, at, "MIME-Version: 1.0\r\nMessage-Id: ");
}
// Any of the letters of "MIME" in its place after byte k of the first sector.
bool mimeLetterAt(const std::vector<std::byte>& bytes, std::uint64_t k) {
    const std::string_view letters = "MIME";
    for (std::uint64_t i = 0; i < 4; ++i) {
        if (k + i < S && static_cast<char>(bytes[k + i]) == letters[i]) {
            return true;
        }
    }
    return false;
}
bool namesIncrediMail(const std::vector<std::byte>& bytes) {
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text = text.substr(0, text.find('\0'));
    return text.find("From: IncrediMail") != std::string::npos ||
           text.find("X-Mailer: IncrediMail") != std::string::npos;
}
// The lines of `text` up to a blank line are header lines or their continuations, and one of
// them is a header every mail has.
bool headerBlock(const std::string& text) {
    // A name is up to 76 printable characters without space or colon. Control characters other
    // than tab fail the line, so zeros from an unreadable sector among the header lines reject the
    // block.
    static const std::regex field("[!-9;-~]{1,76}:[^\\x00-\\x08\\x0a-\\x1f\\x7f]*");
    static const std::regex continuation("[ \\t][^\\x00-\\x08\\x0a-\\x1f\\x7f]*");
    static const std::set<std::string> mailHeaders = {
        "from", "date", "message-id", "mime-version", "received", "return-path", "to", "subject"};
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        std::string line =
            text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        if (newline == std::string::npos) {
            break;
        }
        start = newline + 1;
    }
    bool known = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            return i > 0 && known;
        }
        if (std::regex_match(line, continuation)) {
            if (i == 0) {
                return false;
            }
            continue;
        }
        if (!std::regex_match(line, field)) {
            return false;
        }
        std::string name = line.substr(0, line.find(':'));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        known = known || mailHeaders.contains(name);
    }
    return !lines.empty() && known;
}
// The signed result goes negative once current passes end, which stops the main loop; an unsigned
// one would wrap to a huge number and be cut to 1000.
std::int64_t batchFrom(std::uint64_t current, std::uint64_t end) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(end - current), 1000);
}

class Reference {
public:
    Reference(RecoveryJob& job, SectorReader& reader, SearchView& view)
        : job(job), reader(reader), view(view), path(jobDevicePath(job)), batch(512000 + 8),
          window(512000) {}

    void run();
    std::uint64_t firstDataSector = 0; // the first header a pass came upon

private:
    // Unreadable sectors come back as zeros: clear, then read in pieces of 20.
    void readZeroed(std::uint64_t first, std::uint64_t count, std::byte* buffer) {
        std::memset(buffer, 0, count * S);
        for (std::uint64_t k = 0; k < count; k += 20) {
            reader.read(path, first + k,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(20, count - k)),
                        buffer + k * S);
        }
    }
    // The marker read again from the disk, from its sector on into the next.
    bool markerOnDisk(std::uint64_t sector, std::uint64_t offset) {
        std::vector<std::byte> two(2 * S);
        readZeroed(sector, 2, two.data());
        return markerAt(two, offset);
    }
    // The record's length, read from the disk.
    std::int32_t lengthOnDisk(std::uint64_t fieldByte) {
        std::vector<std::byte> two(2 * S);
        readZeroed(fieldByte / S, 2, two.data());
        return lengthAt(two, fieldByte % S);
    }
    bool carve(std::uint32_t startOffset, std::uint32_t length, std::uint64_t recordSector,
               std::uint64_t bound, std::optional<std::uint64_t> chainPosition,
               std::uint64_t& written);
    bool accepted(std::uint64_t x, std::uint32_t startOffset, std::uint32_t length);
    void write(std::uint64_t x, std::uint32_t length);

    RecoveryJob& job;
    SectorReader& reader;
    SearchView& view;
    std::string path;
    std::vector<std::byte> batch;
    std::vector<std::byte> window;
    std::set<std::uint64_t> writtenHeaders;
    int mails = 0;
};

// Without a chain it steps by sector, within one by byte. The chain's state lives outside the
// batch loop, so a chain can run on across batches.
void Reference::run() {
    std::uint64_t current = job.range.firstSector;
    const std::uint64_t end = std::min(job.range.lastSector(), lastSector);
    std::int64_t batchSize = batchFrom(current, end);

    bool found = false;
    std::uint64_t resume = 0;
    bool hasPrevious = false;
    std::uint64_t previous = 0;
    std::uint64_t lengthsBefore = 0;
    bool hasMail = false;
    std::uint64_t lastMailEnd = 0;
    std::uint64_t lengthsSince = 0;
    std::uint64_t walkedLimit = 0;

    while (end > 0 && current < end - 1 && batchSize > 50) {
        const std::uint64_t pieces = (static_cast<std::uint64_t>(batchSize) + 19) / 20 * 20;
        std::memset(batch.data(), 0, batch.size());
        readZeroed(current, pieces, batch.data());
        job.lastBatchSector = current;
        const std::uint64_t byteLength = static_cast<std::uint64_t>(batchSize) * S;
        std::uint64_t position = 0;
        std::optional<std::uint64_t> stop;
        bool restart = false;
        // Setting stop to S makes the step after the inner loop add one sector, so the scan for a
        // signature goes on at next + 1.
        const auto endChain = [&](std::uint64_t next) {
            current = next;
            found = false;
            hasPrevious = false;
            stop = S;
        };
        while (!stop && position < byteLength - 5) {
            const std::uint64_t sector = current + position / S;
            if (!found && position % S == 0 && signatureAt(batch, position)) {
                found = true;
                resume = sector + 1;
                current = sector;
                hasPrevious = false;
                lengthsBefore = 0;
                hasMail = false;
                lengthsSince = 0;
                walkedLimit = sector * S;
                restart = true;
                break;
            }
            if (found) {
                const std::uint64_t absolute = current * S + position;
                // Batches overlap, so bytes the chain has already been through come round again;
                // without this test a record could be counted twice.
                if (absolute < walkedLimit) {
                    ++position;
                    continue;
                }
                walkedLimit = absolute + 1;
                bool handled = false;
                if (position + 4 < byteLength && markerAt(batch, position)) {
                    // The first marker has to lie within 512 bytes of the batch start, and a later
                    // one in the same sector as the one before it or in the next; a wider gap ends
                    // the chain.
                    if (!hasPrevious && position > S) {
                        endChain(resume);
                        break;
                    }
                    if (hasPrevious && static_cast<std::int64_t>(sector - previous) > 1) {
                        endChain(previous);
                        break;
                    }
                    // A marker near the end of the batch can have its length field beyond it, so
                    // the field is read from the disk.
                    const std::int32_t length = lengthOnDisk(absolute + 4);
                    // An oversized length only disqualifies this marker, and the walk goes on at
                    // the next byte; zero or less ends the chain.
                    if (length > 512000) {
                        ++position;
                        continue;
                    }
                    if (length <= 0) {
                        endChain(hasPrevious ? previous : resume);
                        break;
                    }
                    bool wrote = false;
                    std::uint64_t header = 0;
                    if (markerOnDisk(sector, position % S)) {
                        std::optional<std::uint64_t> chainPosition;
                        if (hasPrevious && hasMail) {
                            // Mails are taken to lie back to back, so the next is expected where
                            // the last written one ended, plus the lengths of later records that
                            // gave no mail. With an end at byte 10000 and one such record of 300,
                            // that is 10300.
                            chainPosition = lastMailEnd + lengthsSince;
                        }
                        // The lengths so far fix the mail's place within its sector: after 1300
                        // bytes it is 1300 % 512 = 276.
                        wrote =
                            carve(hasPrevious ? static_cast<std::uint32_t>(lengthsBefore % S) : 0,
                                  static_cast<std::uint32_t>(length), sector, end - 1,
                                  chainPosition, header);
                    }
                    if (wrote) {
                        hasMail = true;
                        lastMailEnd = header + static_cast<std::uint64_t>(length);
                        lengthsSince = 0;
                    } else {
                        lengthsSince += static_cast<std::uint64_t>(length);
                    }
                    lengthsBefore += static_cast<std::uint64_t>(length);
                    hasPrevious = true;
                    previous = sector;
                    handled = true;
                    walkedLimit = absolute + 8; // no record begins in its marker and length
                }
                if (!handled && hasPrevious && static_cast<std::int64_t>(sector - previous) > 1) {
                    endChain(previous);
                    break;
                }
            }
            position += found ? 1 : S;
        }
        if (restart) {
            continue;
        }
        const std::uint64_t p = stop.value_or(position);
        if (batchSize < 1000) {
            return;
        }
        // Steps back so that data across the batch border is seen whole: a full batch moves on 999
        // sectors without a chain (position 512000) and 998 within one (position 511995).
        current += p > S ? p / S - 1 : p / S;
        batchSize = batchFrom(current, end);
    }
}

// Tries the chain position first, then scans from the record's sector forward to bound, then may
// scan once more from the first known header up to the record. It sets written only when it
// returns true.
bool Reference::carve(std::uint32_t startOffset, std::uint32_t length, std::uint64_t recordSector,
                      std::uint64_t bound, std::optional<std::uint64_t> chainPosition,
                      std::uint64_t& written) {
    if (chainPosition && !writtenHeaders.contains(*chainPosition)) {
        const std::uint64_t shown = std::min<std::uint64_t>(length, 16 * 1024);
        std::vector<std::byte> bytes((*chainPosition % S + shown + S - 1) / S * S);
        readZeroed(*chainPosition / S, bytes.size() / S, bytes.data());
        const std::string text(reinterpret_cast<const char*>(bytes.data()) + *chainPosition % S,
                               shown);
        if (headerBlock(text)) {
            write(*chainPosition, length);
            written = *chainPosition;
            return true;
        }
    }
    std::uint64_t h = recordSector;
    for (;;) {
        // Here 0 is both the restart value and the mark for no header yet; once a header is known,
        // the second pass starts there and not at sector 0.
        if (firstDataSector != 0 && h == 0) {
            h = firstDataSector;
        }
        while (h < bound - 1) {
            readZeroed(h, 1000, window.data());
            std::uint64_t d = startOffset;
            // Only startOffset within each sector is tried. Up to 511968 the 31 bytes of the
            // longer header still fit in the window.
            for (; d <= 511968; d += 512) {
                if (!headerAt(window, d)) {
                    continue;
                }
                if (firstDataSector == 0) {
                    firstDataSector = h + d / S;
                }
                const std::uint64_t x = h * S + d;
                if (accepted(x, startOffset, length) && !writtenHeaders.contains(x)) {
                    write(x, length);
                    written = x;
                    return true;
                }
            }
            // Goes on one or two sectors before the window's end, so a header too near the end to
            // test comes up again.
            h = h + d / S - 1;
        }
        if (bound > recordSector) {
            // With the first header at sector 5000, a record at 5800 gets no second pass, while
            // one at 7000 has the sectors from 5000 scanned.
            if (firstDataSector + 1000 >= recordSector) {
                return false;
            }
            h = 0;
            bound = recordSector;
            continue;
        }
        return false;
    }
}

// At offset 0 the evidence is the next mail: a length of 1300 looks at byte 276 of the second
// sector after x, where one matching letter of MIME is enough. At other offsets the header's own
// two sectors must name IncrediMail.
bool Reference::accepted(std::uint64_t x, std::uint32_t startOffset, std::uint32_t length) {
    std::vector<std::byte> two(1024);
    if (startOffset == 0) {
        readZeroed(x / S + length / S, 1, two.data());
        return mimeLetterAt(two, length % S);
    }
    readZeroed(x / S, 2, two.data());
    return namesIncrediMail(two);
}

// Reads whole sectors, then takes length bytes from x on; 100 bytes starting at byte 500 of a
// sector need 2 sectors. The file index is the count before this mail, so numbering starts at 0.
void Reference::write(std::uint64_t x, std::uint32_t length) {
    const std::uint64_t first = x / S;
    const std::uint64_t count = (x % S + length + S - 1) / S;
    std::vector<std::byte> bytes(count * S);
    readZeroed(first, count, bytes.data());
    std::ofstream file(mailFilePath(job.savePath, mails), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data() + x % S), length);
    writtenHeaders.insert(x);
    view.insertFoundOffsetAtTop(std::to_string(x));
    ++mails;
    job.filesRecovered = mails;
}

} // namespace

std::uint64_t referenceMailSearch(RecoveryJob& job, SectorReader& reader, SearchView& view) {
    Reference reference(job, reader, view);
    reference.run();
    return reference.firstDataSector;
}

} // namespace kelvane::test
