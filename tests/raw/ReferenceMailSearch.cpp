#include "ReferenceMailSearch.h"

#include "job/OutputNames.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace kelvane::test {

namespace {

constexpr std::uint64_t S = 512;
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
    return bytesAt(bytes, at, std::string_view("\0\0\x03\0", 4));
}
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
bool headerLineAt(const std::vector<std::byte>& bytes, std::uint64_t at) {
    for (std::uint64_t i = at; i < bytes.size() && i <= at + 76; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == ':') {
            return i > at;
        }
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return false;
}
std::int64_t batchFrom(std::uint64_t current, std::uint64_t end) {
    return std::min<std::int64_t>(static_cast<std::int64_t>(end - current), 1000);
}

class Reference {
public:
    Reference(RecoveryJob& job, SectorReader& reader, SearchView& view)
        : job(job), reader(reader), view(view), path(jobDevicePath(job)), batch(512000 + 8),
          window(512000) {}

    void run();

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
    // The marker read again from the disk, wholly inside its sector.
    bool markerInItsSector(std::uint64_t sector, std::uint64_t offset) {
        std::vector<std::byte> one(S);
        readZeroed(sector, 1, one.data());
        return offset <= S - 4 && markerAt(one, offset);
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

void Reference::run() {
    std::uint64_t current = job.range.firstSector;
    const std::uint64_t end = std::min(job.endSector(), lastSector);
    std::int64_t batchSize = batchFrom(current, end);

    bool found = false;
    std::uint64_t resume = 0;
    bool hasPrevious = false;
    std::uint64_t previous = 0;
    std::int32_t previousLength = 0;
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
                if (absolute < walkedLimit) {
                    ++position;
                    continue;
                }
                walkedLimit = absolute + 1;
                bool handled = false;
                if (position + 4 < byteLength && markerAt(batch, position)) {
                    if (!hasPrevious && position > S) {
                        endChain(resume);
                        break;
                    }
                    if (hasPrevious && static_cast<std::int64_t>(sector - previous) > 1) {
                        endChain(previous);
                        break;
                    }
                    const std::int32_t length = lengthAt(batch, position + 4);
                    if (length > 512000) {
                        ++position;
                        continue;
                    }
                    const auto c = static_cast<std::int64_t>(current);
                    if (hasPrevious && sector == previous &&
                        (length + c) % 512 == (previousLength + c) % 512) {
                        ++position;
                        continue;
                    }
                    if (length <= 0) {
                        endChain(hasPrevious ? previous : resume);
                        break;
                    }
                    bool wrote = false;
                    std::uint64_t header = 0;
                    if (markerInItsSector(sector, position % S)) {
                        std::optional<std::uint64_t> chainPosition;
                        if (hasPrevious && hasMail) {
                            chainPosition = lastMailEnd + lengthsSince;
                        }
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
                    previousLength = length;
                    handled = true;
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
        current += p > S ? p / S - 1 : p / S;
        batchSize = batchFrom(current, end);
    }
}

bool Reference::carve(std::uint32_t startOffset, std::uint32_t length, std::uint64_t recordSector,
                      std::uint64_t bound, std::optional<std::uint64_t> chainPosition,
                      std::uint64_t& written) {
    if (chainPosition && !writtenHeaders.contains(*chainPosition)) {
        std::vector<std::byte> two(1024);
        readZeroed(*chainPosition / S, 2, two.data());
        if (headerLineAt(two, *chainPosition % S)) {
            write(*chainPosition, length);
            written = *chainPosition;
            return true;
        }
    }
    std::uint64_t h = recordSector;
    for (;;) {
        if (job.firstDataSector != 0 && h == 0) {
            h = job.firstDataSector;
        }
        while (h < bound - 1) {
            readZeroed(h, 1000, window.data());
            std::uint64_t d = startOffset;
            for (; d <= 511968; d += 512) {
                if (!headerAt(window, d)) {
                    continue;
                }
                if (job.firstDataSector == 0) {
                    job.firstDataSector = h + d / S;
                }
                const std::uint64_t x = h * S + d;
                if (accepted(x, startOffset, length) && !writtenHeaders.contains(x)) {
                    write(x, length);
                    written = x;
                    return true;
                }
            }
            h = h + d / S - 1;
        }
        if (bound > recordSector) {
            if (job.firstDataSector + 1000 >= recordSector) {
                return false;
            }
            h = 0;
            bound = recordSector;
            continue;
        }
        return false;
    }
}

bool Reference::accepted(std::uint64_t x, std::uint32_t startOffset, std::uint32_t length) {
    std::vector<std::byte> two(1024);
    if (startOffset == 0) {
        readZeroed(x / S + length / S, 1, two.data());
        return mimeLetterAt(two, length % S);
    }
    readZeroed(x / S, 2, two.data());
    return namesIncrediMail(two);
}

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

void referenceMailSearch(RecoveryJob& job, SectorReader& reader, SearchView& view) {
    Reference(job, reader, view).run();
}

} // namespace kelvane::test
