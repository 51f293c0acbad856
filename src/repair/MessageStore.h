// Finds the messages of an IncrediMail mailbox in its message file (.imm), either through the
// message index (.imh), which holds each message's size, or, without a usable index, by
// cutting the message file at every "MIME-Version: 1.". Each message found is listed through
// recordMessage into the listing's results. Both files are untrusted and only read.
//
// The index (job/MailIndexLayout.h) is recognised by the first 8 bytes of its signature, "V#04"
// or "V#05"; its entries are found by searching for the record marker, each followed by the
// message's size as an unsigned 32-bit number, and each record that fits the layout adds what
// it knows of its mail (repair/IndexRecordWalk.h). Their order is the order of the messages, which
// lie back to back from offset 0 of the message file.
#pragma once

#include "repair/IndexRecordWalk.h"
#include "repair/MailListing.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace kelvane {

inline constexpr std::string_view mimeVersionCut = "MIME-Version: 1.";
// An index size is plausible when it is not 0 and lies this far below the message file's length.
inline constexpr std::uint64_t implausibleSizeMargin = 300;

enum class MessageStoreOutcome {
    Completed,        // the walk or the scan reached the end
    SourceUnreadable, // the chosen file cannot be opened: nothing listed, nothing said
    NoMessageFile,    // the index has no message file beside it: "Failed to get messages"
    ReadFailed,       // a read failed; what was listed before stays
    Stopped,          // the run control asked to stop
};

// What the index walk learnt about the index itself.
struct IndexFindings {
    std::vector<IndexNote> notes; // the first maxIndexNotes
    std::uint64_t noteCount = 0;
    std::uint64_t recordsRead = 0;      // records that fit the layout
    std::uint64_t recordsOffLayout = 0; // entries found by their marker alone
};

struct MessageStoreResult {
    MessageStoreOutcome outcome = MessageStoreOutcome::Completed;
    bool usedIndex = false; // the index walk ran (perhaps handing over to the scan)
    bool scanned = false;   // the message-file scan ran
    // Pieces the scan cut that hold no header line before their first blank line: not mails,
    // so neither listed nor written.
    std::size_t notMails = 0;
    std::filesystem::path failedFile;
    std::optional<ReadFailure> failure;
    std::string openFailure; // why the failed file could not be opened, when it could not
    IndexFindings index;     // set when the index walk ran
    // Mails the listing's deleted-mail rule left out: no row, no number.
    std::uint64_t deletedLeftOut = 0;
};

// The message file of an index: the file name's extension (from its last ".") replaced by
// ".imm", in the same folder. When no such file exists but one differing only in letter case
// does (files copied from Windows keep their upper-case names), that one.
std::filesystem::path messageFilePathFor(const std::filesystem::path& indexPath);

// True for a size that the index walk trusts with a message file of `messageFileLength` bytes.
bool isPlausibleMessageSize(std::uint64_t size, std::uint64_t messageFileLength);

// Lists the mailbox's messages. A ".imm" or ".iml" source (any letter case) is scanned directly; an
// index whose signature does not match hands over to the scan of its message file.
MessageStoreResult readMessageStore(const std::filesystem::path& sourcePath, MailListing& listing);

// The same for an index and its message file that are already open (the listing's
// messageFilePath names the message file): the walk when the index's signature matches,
// otherwise the scan of the message file.
MessageStoreResult readOpenMailbox(MailListing& listing, SourceFile& index, SourceFile& messageFile,
                                   const std::filesystem::path& indexPath);

// Lists the messages of `messageFile` (whose path the listing holds) by cutting it at every
// "MIME-Version: 1."; bytes before the first cut belong to no message. With `knownStart`, the
// scan covers only the file from there, and its first message starts there.
MessageStoreResult scanMessageFile(MailListing& listing, SourceFile& messageFile,
                                   std::optional<std::uint64_t> knownStart = std::nullopt);

} // namespace kelvane
