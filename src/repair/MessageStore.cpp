#include "repair/MessageStore.h"

#include "job/ByteView.h"
#include "job/MailIndexLayout.h"
#include "job/Percent.h"
#include "repair/IndexRecordWalk.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kelvane {

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && endsWithIgnoringCase(a, b);
}

bool continueRun(MailListing& listing) {
    return listing.control == nullptr || listing.control->checkpoint();
}

MessageStoreResult readFailure(const std::filesystem::path& file, ReadFailure failure) {
    MessageStoreResult result;
    result.outcome = MessageStoreOutcome::ReadFailed;
    result.failedFile = file;
    result.failure = failure;
    return result;
}

// Lists one message; a failed read ends the run with what was listed so far.
std::optional<MessageStoreResult> listMessage(MailListing& listing, SourceFile& messageFile,
                                              const MessageExtent& extent,
                                              const IndexRecord* indexRecord = nullptr) {
    const RecordResult recorded = recordMessage(listing, messageFile, extent, indexRecord);
    if (recorded.outcome == RecordOutcome::ReadFailed) {
        return readFailure(listing.messageFilePath, recorded.failure.value_or(ReadFailure{}));
    }
    return std::nullopt;
}

// How much of a piece the mail check reads: a header line longer than this is no mail's.
constexpr std::size_t headerCheckBytes = 1024;

// True when a complete header line (a field name, ':', a line end) comes before the first
// blank line: the least a mail's header holds. A hostile file of repeated "MIME-Version: 1."
// is otherwise cut into one "mail" per 16 bytes.
bool hasHeaderLineBeforeBlankLine(std::string_view text) {
    while (!text.empty()) {
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) {
            return false; // no complete line
        }
        std::string_view line = text.substr(0, lineEnd);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            return false; // the blank line came first
        }
        const std::size_t colon = line.find(':');
        const bool hasName = colon != std::string_view::npos && colon > 0 &&
                             std::all_of(line.begin(), line.begin() + colon, [](char c) {
                                 const auto byte = static_cast<unsigned char>(c);
                                 return byte > 0x20 && byte < 0x7F;
                             });
        if (hasName) {
            return true;
        }
        text.remove_prefix(lineEnd + 1);
    }
    return false;
}

// Whether the piece of the message file at `extent` can be a mail; nothing on a read error.
std::optional<bool> pieceIsMail(SourceFile& messageFile, const MessageExtent& extent) {
    std::array<char, headerCheckBytes> start{};
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(extent.size, start.size()));
    const std::optional<std::size_t> read =
        messageFile.readAt(extent.start, std::as_writable_bytes(std::span(start)).first(wanted));
    if (!read) {
        return std::nullopt;
    }
    return hasHeaderLineBeforeBlankLine(std::string_view(start.data(), *read));
}

// The index walk: every entry's message lies where the sizes before it end. An implausible
// size means the index no longer describes the file; the scan then lists the rest of the
// message file from where the walk got to, and the walk ends there, so that no message is
// listed twice. Records that fit the layout add their facts to the mail; a mail the chosen
// deleted-mail rule leaves out takes no row and no number, but its size still counts.
MessageStoreResult walkIndex(MailListing& listing, SourceFile& index, SourceFile& messageFile,
                             const std::filesystem::path& indexPath, IndexVersion version) {
    const std::uint64_t indexLength = index.length();
    std::uint64_t runningOffset = 0;
    IndexRecordWalk walk(index, version);
    MessageStoreResult result;
    result.usedIndex = true;
    const auto finish = [&walk](MessageStoreResult done) {
        done.usedIndex = true;
        done.index = IndexFindings{walk.notes(), walk.noteCount(), walk.recordsRead(),
                                   walk.recordsOffLayout()};
        return done;
    };
    // Each entry moves the search on by at least its marker and size, which bounds the walk.
    while (true) {
        listing.view.setProgress(percentOf(walk.position(), indexLength));
        if (!continueRun(listing)) {
            result.outcome = MessageStoreOutcome::Stopped;
            return finish(result);
        }
        IndexEntry entry;
        ReadFailure failure;
        const IndexStep step = walk.next(entry, failure);
        if (step == IndexStep::ReadFailed) {
            return finish(readFailure(indexPath, failure));
        }
        if (step == IndexStep::End) {
            break;
        }
        if (!isPlausibleMessageSize(entry.messageSize, messageFile.length())) {
            MessageStoreResult scan = scanMessageFile(listing, messageFile, runningOffset);
            scan.deletedLeftOut = result.deletedLeftOut;
            return finish(scan);
        }
        if (entry.record && entry.record->messageOffset != runningOffset) {
            walk.note(entry.markerOffset, "the record puts its message at " +
                                              std::to_string(entry.record->messageOffset) +
                                              ", the sizes before it at " +
                                              std::to_string(runningOffset) +
                                              "; the sizes are followed");
        }
        const bool isDeleted = entry.record && entry.record->isDeleted;
        if (!isListedUnder(listing.deletedMails, isDeleted)) {
            ++result.deletedLeftOut;
        } else if (auto failed =
                       listMessage(listing, messageFile,
                                   {runningOffset, entry.messageSize, MessageOrigin::IndexWalk},
                                   entry.record ? &*entry.record : nullptr)) {
            failed->deletedLeftOut = result.deletedLeftOut;
            return finish(*failed);
        }
        runningOffset += entry.messageSize;
    }
    listing.view.setProgress(100);
    return finish(result);
}

} // namespace

std::filesystem::path messageFilePathFor(const std::filesystem::path& indexPath) {
    std::filesystem::path messageFile = indexPath;
    messageFile.replace_extension(".imm");
    std::error_code error;
    if (std::filesystem::exists(messageFile, error)) {
        return messageFile;
    }
    const std::filesystem::path folder =
        messageFile.parent_path().empty() ? std::filesystem::path(".") : messageFile.parent_path();
    const std::string wanted = messageFile.filename().string();
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (equalsIgnoringCase(entry->path().filename().string(), wanted)) {
            return messageFile.parent_path() / entry->path().filename();
        }
    }
    return messageFile;
}

bool isPlausibleMessageSize(std::uint64_t size, std::uint64_t messageFileLength) {
    // A message file of 300 bytes or less has no plausible size at all.
    return size != 0 && messageFileLength > implausibleSizeMargin &&
           size < messageFileLength - implausibleSizeMargin;
}

MessageStoreResult readMessageStore(const std::filesystem::path& sourcePath, MailListing& listing) {
    std::string openFailure;
    std::optional<SourceFile> source = SourceFile::open(sourcePath, &openFailure);
    if (!source) {
        MessageStoreResult result;
        result.outcome = MessageStoreOutcome::SourceUnreadable;
        result.failedFile = sourcePath;
        result.openFailure = std::move(openFailure);
        return result;
    }
    // A mail's own file ("msg.iml") is a message file holding one mail.
    if (endsWithIgnoringCase(sourcePath.string(), ".IMM") ||
        endsWithIgnoringCase(sourcePath.string(), ".IML")) {
        listing.messageFilePath = sourcePath;
        return scanMessageFile(listing, *source);
    }

    listing.messageFilePath = messageFilePathFor(sourcePath);
    std::optional<SourceFile> messageFile = SourceFile::open(listing.messageFilePath, &openFailure);
    if (!messageFile) {
        MessageStoreResult result;
        result.outcome = MessageStoreOutcome::NoMessageFile;
        result.failedFile = listing.messageFilePath;
        result.openFailure = std::move(openFailure);
        return result;
    }

    return readOpenMailbox(listing, *source, *messageFile, sourcePath);
}

MessageStoreResult readOpenMailbox(MailListing& listing, SourceFile& index, SourceFile& messageFile,
                                   const std::filesystem::path& indexPath) {
    std::array<std::byte, mail::indexSignaturePrefixSize> signature{};
    const std::optional<std::size_t> read = index.readAt(0, signature);
    if (!read) {
        return readFailure(indexPath, ReadFailure{0});
    }
    const ByteView start{std::span(signature).first(*read)};
    const auto hasPrefixOf = [&start](std::string_view fullSignature) {
        return start.matches(0, fullSignature.substr(0, mail::indexSignaturePrefixSize));
    };
    if (hasPrefixOf(mail::indexSignature)) {
        return walkIndex(listing, index, messageFile, indexPath, IndexVersion::SingleByte);
    }
    if (hasPrefixOf(mail::indexSignatureV5)) {
        return walkIndex(listing, index, messageFile, indexPath, IndexVersion::Utf16);
    }
    return scanMessageFile(listing, messageFile);
}

MessageStoreResult scanMessageFile(MailListing& listing, SourceFile& messageFile,
                                   std::optional<std::uint64_t> knownStart) {
    MessageStoreResult result;
    result.scanned = true;
    const std::uint64_t fileLength = messageFile.length();
    const std::uint64_t scanFrom = knownStart.value_or(0);
    if (scanFrom >= fileLength) {
        return result;
    }
    FindResult cut = messageFile.find(mimeVersionCut, scanFrom, fileLength);
    if (cut.failure) {
        return readFailure(listing.messageFilePath, *cut.failure);
    }
    if (!cut.byteOffset && !knownStart) {
        return result; // no cut at all: no message
    }
    // Where the index said a message starts, it starts there, even before its first cut.
    std::uint64_t messageStart = knownStart ? scanFrom : *cut.byteOffset;
    std::uint64_t endSearchFrom =
        cut.byteOffset ? *cut.byteOffset + mimeVersionCut.size() : fileLength;
    // Every message but the last ends at a cut at least 16 bytes further on, which bounds the scan.
    while (messageStart < fileLength) {
        if (!continueRun(listing)) {
            result.outcome = MessageStoreOutcome::Stopped;
            return result;
        }
        const FindResult next = messageFile.find(mimeVersionCut, endSearchFrom, fileLength);
        if (next.failure) {
            return readFailure(listing.messageFilePath, *next.failure);
        }
        const std::uint64_t messageEnd = next.byteOffset.value_or(fileLength);
        const MessageExtent extent{messageStart, messageEnd - messageStart,
                                   MessageOrigin::FileScan};
        const std::optional<bool> isMail = pieceIsMail(messageFile, extent);
        if (!isMail) {
            MessageStoreResult failed = readFailure(listing.messageFilePath, {messageStart});
            failed.scanned = true;
            failed.notMails = result.notMails;
            return failed;
        }
        if (!*isMail) {
            ++result.notMails; // counted, never listed or written
        } else if (auto failed = listMessage(listing, messageFile, extent)) {
            failed->scanned = true;
            failed->notMails = result.notMails;
            return *failed;
        }
        messageStart = messageEnd;
        endSearchFrom = messageEnd + mimeVersionCut.size();
    }
    return result;
}

} // namespace kelvane
