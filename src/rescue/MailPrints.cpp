/*
 * Reduces mails to digests and a few facts, so that copies can be compared without keeping their
 * bytes. A print comes from memory or from a file read in pieces; either way the digest covers all
 * bytes, while the header facts come from the first headBytes. mailPrints picks the route for each
 * file and splits the list between two threads.
 */
#include "rescue/MailPrints.h"

#include "job/Sha256.h"
#include "raw/MailChecks.h"

#include <algorithm>
#include <span>
#include <thread>

namespace kelvane {

namespace {

constexpr std::size_t pieceBytes = 1 << 20;

// What the verdicts and the manifest read of a mail's beginning.
void readHead(std::string_view head, MailPrint& print) {
    print.headers = readMailHeaders(head);
    print.readsAsMail = mail::beginsHeaderBlock(std::as_bytes(std::span(head)), 0);
    // Without a blank line within the head the block's end is unknown, so no digest is set and the
    // mail takes no part in folding cut copies.
    if (const std::optional<std::size_t> length = headerBlockLength(head);
        length && print.readsAsMail) {
        Sha256 hash;
        hash.update(head.substr(0, *length));
        print.headerBlock = hash.finish();
    }
}

} // namespace

bool readPieces(SourceFile& source, const std::function<bool(std::string_view)>& take) {
    // At least one byte even for an empty file, as a read of 0 bytes is what ends the loop. The
    // buffer is reused, so a view given to take holds only during that call.
    std::vector<std::byte> piece(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(source.length(), 1, pieceBytes)));
    for (std::uint64_t at = 0;;) {
        const std::optional<std::size_t> read = source.readAt(at, piece);
        if (!read) {
            return false;
        }
        if (*read == 0 || !take({reinterpret_cast<const char*>(piece.data()), *read})) {
            return true;
        }
        at += *read;
    }
}

const std::string* heldIn(const StagedOutputs& staged, const std::filesystem::path& file) {
    return file.parent_path() == staged.diskFolder().path() ? staged.held(file.filename().string())
                                                            : nullptr;
}

MailPrint mailPrintOfBytes(std::string_view bytes) {
    MailPrint print;
    Sha256 hash;
    hash.update(bytes);
    print.digest = hash.finish();
    readHead(bytes.substr(0, MailPrint::headBytes), print);
    print.bytes = bytes.size();
    print.lastByte = bytes.empty() ? '\0' : bytes.back();
    return print;
}

std::optional<MailPrint> mailPrintOfFile(const std::filesystem::path& file) {
    std::optional<SourceFile> source = SourceFile::open(file);
    if (!source) {
        return std::nullopt;
    }
    MailPrint print;
    Sha256 hash;
    std::string head;
    const bool read = readPieces(*source, [&](std::string_view bytes) {
        hash.update(bytes);
        if (head.size() < MailPrint::headBytes) {
            head.append(bytes.substr(0, MailPrint::headBytes - head.size()));
        }
        print.bytes += bytes.size();
        // readPieces passes no empty piece, so back() is valid; the last piece's value stands.
        print.lastByte = bytes.back();
        return true;
    });
    if (!read) {
        return std::nullopt;
    }
    print.digest = hash.finish();
    readHead(head, print);
    return print;
}

std::vector<std::optional<MailPrint>> mailPrints(const std::vector<std::filesystem::path>& files,
                                                 const StagedOutputs* staged) {
    std::vector<std::optional<MailPrint>> prints(files.size());
    const auto printRange = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const std::string* held = staged != nullptr ? heldIn(*staged, files[i]) : nullptr;
            prints[i] = held != nullptr ? mailPrintOfBytes(*held) : mailPrintOfFile(files[i]);
        }
    };
    // The threads fill separate elements of a vector already at full size, so they need no lock.
    // With 5 files this thread makes prints 0 and 1, the other 2 to 4.
    const std::size_t half = files.size() / 2;
    std::thread other(printRange, half, files.size());
    printRange(0, half);
    other.join();
    return prints;
}

} // namespace kelvane
