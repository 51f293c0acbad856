// Why a found file is damaged or was not recovered, as data: what went wrong and the numbers
// that say where. The front ends word it (undelete/UndeleteTexts.h), so both say the same.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

enum class FileProblemKind {
    None,
    RecordUnreadable,      // its metadata record cannot be read; detail: libtsk's words
    NoContent,             // its record holds no content though its size is not 0
    PartlyUnmapped,        // part of its content is no longer mapped to blocks
    BlocksTaken,           // count: its blocks that other files hold now
    ShortRead,             // count: bytes read of total; detail: libtsk's words
    ChainEndsEarly,        // count: bytes its chain of blocks maps of total
    UnreadableSectors,     // count: unreadable sectors that came back as zeros
    SizeBeyondKind,        // total: its size; limit: what its index's mails can hold
    SizeBeyondVolume,      // total: its size; limit: the volume's bytes
    SizeUnmapped,          // total: its size; count: bytes its blocks hold; limit: copy's end
    OutputRefused,         // the output folder did not take it; detail: the system's words
    Stopped,               // the run was stopped before it was copied
    NoIndexSignature,      // an index that does not begin with the index signature
    RecordPastMessageFile, // record: 1-based; limit: where it ends; total: the file's bytes
    NoHeaderLine,          // record: 1-based, 0 for a message file without index; count: byte
    IndexUnreadable,       // count: the byte the copy of the index could not be read at
    MessageFileUnreadable, // count: the byte the copy of the message file could not be read at
    Empty,                 // the file is empty
    HeaderCut,             // the file ends inside its header
    // What kept a mailbox or an address book from being repaired in full:
    NoMessageFileBeside,     // an index with no message file recovered beside it
    MailboxCutShort,         // the mailbox could not be read to its end
    SaveFailed,              // a mail or attachment was not saved; detail: "<path>: <reason>"
    NothingToList,           // the address book's copy is empty
    ListingCutShort,         // the contact listing is not complete; detail: why, where known
    NoAddressBookSignature,  // an address book that does not begin with its signature
    ContactRecordCut,        // record: 1-based; count: bytes of it; limit: a record's bytes
    ContactRecordJunk,       // record: 1-based; count: the byte of it that reads as no contact
    ContactRecordUnreadable, // record: 1-based; count: its byte offset in the copy
    EndsInsideALine,         // a carved mail cut inside a line; count: its length
    NoDatabaseHeader,        // a store database that does not begin with SQLite's header
    DatabaseSizeDiffers,     // count: the copy's bytes; total: what its header's pages make
    StoreUnreadable,         // the store's database did not read whole; detail: why
    NotPlacedByDatabase,     // a store's file whose mails its database does not place
    BlocksGuessed,           // a deleted file whose blocks its file system no longer lists
};

// A copy cut to what its file can be or what its blocks hold: the bytes it has are its own.
constexpr bool isCutProblem(FileProblemKind kind) {
    return kind == FileProblemKind::SizeBeyondKind || kind == FileProblemKind::SizeBeyondVolume ||
           kind == FileProblemKind::SizeUnmapped;
}

struct FileProblem {
    FileProblemKind kind = FileProblemKind::None;
    std::uint64_t record = 0;
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    std::uint64_t limit = 0;
    std::string detail; // a library's or the system's own words, where there are any

    bool isNone() const { return kind == FileProblemKind::None; }
};

} // namespace kelvane
