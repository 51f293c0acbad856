/*
 * Copies one message's byte range out of the message file into a named file of an output folder.
 * The overload taking a path opens the source and hands on to the one taking an open file, which
 * creates the output, copies piece by piece and commits last. An early return comes before the
 * commit, and its outcome tells which side failed.
 */
#include "repair/MailWriter.h"

#include <algorithm>
#include <vector>

namespace kelvane {

namespace {

// The copy goes in pieces of this size, so memory stays bounded whatever the message's size.
constexpr std::size_t copyPieceSize = 1024 * 1024;

} // namespace

MailWriteResult writeMailFile(const std::filesystem::path& messageFilePath, std::uint64_t start,
                              std::uint64_t size, const OutputFolder& folder, std::string_view name,
                              ExistingTarget existing) {
    MailWriteResult result;
    // Opened before the folder is touched, so an unreadable source creates no output.
    std::optional<SourceFile> source = SourceFile::open(messageFilePath, &result.reason);
    if (!source) {
        result.outcome = MailWriteOutcome::SourceUnreadable;
        return result;
    }
    return writeMailFile(*source, start, size, folder, name, existing);
}

MailWriteResult writeMailFile(SourceFile& source, std::uint64_t start, std::uint64_t size,
                              const OutputFolder& folder, std::string_view name,
                              ExistingTarget existing) {
    MailWriteResult result;
    std::optional<OutputFile> output = folder.createFile(name, &result.reason, existing);
    if (!output) {
        result.outcome = MailWriteOutcome::DestinationFailed;
        return result;
    }
    const std::uint64_t fileLength = source.length();
    // The comparison keeps the unsigned subtraction from wrapping. With 1000 bytes in the file,
    // start 900 and size 300 copy 100; start 1000 copies none, and an empty file is still
    // committed.
    const std::uint64_t available = start < fileLength ? fileLength - start : 0;
    const std::uint64_t toCopy = std::min(size, available);
    std::vector<std::byte> piece(static_cast<std::size_t>(
        std::min<std::uint64_t>(copyPieceSize, std::max<std::uint64_t>(toCopy, 1))));
    std::uint64_t copied = 0;
    while (copied < toCopy) {
        const std::size_t pieceLength =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), toCopy - copied));
        const std::optional<std::size_t> read =
            source.readAt(start + copied, std::span(piece).first(pieceLength));
        // A read of zero bytes counts as failed too: `copied` would not advance and the loop would
        // not end.
        if (!read || *read == 0) {
            result.outcome = MailWriteOutcome::ReadFailed;
            result.failure = ReadFailure{start + copied};
            return result; // the unfinished file is dropped with `output`
        }
        if (!output->write(std::span(piece).first(*read))) {
            break; // the commit names the write error
        }
        copied += *read;
    }
    if (!output->commit(&result.reason)) {
        result.outcome = MailWriteOutcome::DestinationFailed;
        return result;
    }
    // Set only after the commit, so a failed result reports 0 bytes.
    result.bytesWritten = copied;
    return result;
}

} // namespace kelvane
