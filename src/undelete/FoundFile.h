// What the undelete finds on a disk's file systems and what became of it: the volumes it read,
// every IncrediMail file (allocated or deleted) with where its recovered copy went and whether
// it came back intact, and the mails and contacts repaired from the copies.
#pragma once

#include "job/OutputFailure.h"
#include "undelete/FileProblem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

struct FoundVolume {
    std::uint64_t firstSector = 0; // on the disk
    std::uint64_t sectorCount = 0;
    std::string fileSystem;    // libtsk's name: "ntfs", "fat32", "ext4", ...
    std::string folderName;    // the level the volume's files go under in the output folder
    bool withoutTable = false; // found by its boot record, where no partition table names it
};

// An IncrediMail 2 store's files: its database ("Containers.db" or "MessageStore.db") and the
// mails it keeps in files of their own ("Messages/<Location>/<HeaderID>/msg.iml"); its
// message files are ".imm" files like the older mailboxes'.
enum class StoreFileKind {
    MailIndex,
    MessageFile,
    AddressBook,
    Attachment,
    StoreDatabase,
    OwnMessage
};

enum class FileState {
    Intact,      // read whole and passed every check its format allows
    Damaged,     // written, but something is missing or wrong: see the reason
    NotRecovered // nothing written: see the reason
};

// Bytes [first, end) of a copy.
struct CopyBytes {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Bytes of a copy that are not the file's own, and why: a sector that could not be read (its
// bytes are zeros), or a block of a deleted file that another file holds now.
enum class BadBytesKind { UnreadableSector, TakenBlock };
struct BadBytes {
    CopyBytes bytes;
    BadBytesKind kind = BadBytesKind::UnreadableSector;
};

// A record of a message file that failed its check, with the bytes its index gives it.
struct RecordFault {
    FileProblem problem;
    CopyBytes bytes;
};
// A message file holds one record per mail: past this many faults the check stops, and the last
// fault stands for the rest of the file.
inline constexpr std::size_t maxRecordFaults = 1000;

struct FoundFile;
// The copy's bytes are the file's own and passed every check its format allows, though it may
// be cut short: what it holds can be proved.
bool provenCopy(const FoundFile& file);
// Bytes [first, first + count) of the copy are the file's own: the whole copy is proven, or
// they were written, lie outside every block known to be doubtful and meet no record that
// failed its check.
bool bytesProven(const FoundFile& file, std::uint64_t first, std::uint64_t count);
// What touches bytes [first, first + count) of the copy, as the reason of what lies there: its
// own unreadable sectors, else its own blocks that other files hold now, else the record
// that failed its check there. Nothing when none of them does.
std::optional<FileProblem> ownBytesProblem(const FoundFile& file, std::uint64_t first,
                                           std::uint64_t count);

struct FoundFile {
    std::size_t volume = 0; // index into the volumes
    std::string path;       // in its file system, levels joined by '/', as libtsk read it
    StoreFileKind kind = StoreFileKind::MailIndex;
    bool deleted = false;
    std::uint64_t size = 0; // the size its metadata gives
    std::uint64_t metaAddress = 0;

    FileState state = FileState::NotRecovered;
    FileProblem problem;              // why it is damaged or not recovered
    std::filesystem::path outputPath; // the recovered copy; empty when none was written
    std::uint64_t bytesWritten = 0;
    // Every byte written came from the file's own readable blocks (a copy cut short may be).
    bool bytesTrusted = false;
    // A copy already named damaged for its size failed its format's check too.
    bool failedFormatCheck = false;
    std::vector<std::uint64_t> unreadableSectors; // written as zeros, ascending
    // The blocks of the copy that are not the file's own (held by another file now, or with
    // an unreadable sector), ascending; set only when that is all that can be wrong with its
    // bytes: its run list is its own record (a live file, or a deleted one whose file system
    // keeps the list, as NTFS does) and every run was mapped and read. A part outside them is
    // proven, although the copy as a whole is not.
    std::optional<std::vector<CopyBytes>> doubtfulBytes;
    // Which bytes of the copy are not the file's own and why, ascending: a sector's bytes for
    // each unreadable sector, a block's for each block another file holds now. Known wherever
    // the file's blocks are, so that a part of the copy is judged by what touches it alone.
    std::vector<BadBytes> badBytes;
    std::uint64_t blockBytes = 0; // its file system's block size
    // A copy of its own bytes that failed its format's check: every record that failed, in
    // the order of the file (at most maxRecordFaults).
    std::vector<RecordFault> recordFaults;
};

// A mailbox's index (and its message file, when one was found beside it) repaired into mails.
struct RepairedMailbox {
    std::size_t indexFile = 0; // for a folder of an IncrediMail 2 store: its database
    // The folder's path inside an IncrediMail 2 store ("Folders/Work"); empty for a mailbox.
    std::string container;
    // For a folder of an IncrediMail 2 store: the file each mail came from (a message file or
    // its own file), and its header's id in the database, in the order of the mails.
    std::vector<std::size_t> mailFiles;
    std::vector<std::int64_t> mailHeaders;
    std::vector<bool> mailsMarkedDeleted; // the database marks the mail deleted
    std::optional<std::size_t> messageFile;
    std::filesystem::path mailFolder;
    // The .eml files written, by their names in mailFolder: a name of an .eml fits in the
    // string itself, so a mailbox of many small mails costs no path per mail.
    std::vector<std::string> mails;
    std::vector<std::uint64_t> mailOffsets; // each mail's offset in the message file
    std::vector<std::uint64_t> mailBytes;   // and its length there (0 for a mail's own file)
    // Every copy it was repaired from passed its checks; otherwise its mails are under damaged/.
    bool wholeCopies = false;
    std::size_t attachments = 0; // attachment copies written beside them
    std::size_t notMails = 0;    // pieces of the message file that hold no mail header: not written
    FileProblem problem;         // what kept mails from being written, if anything
    std::optional<OutputFailure> outputFailure; // a mail or attachment the folder did not take
};

// An address book repaired into its contact listing.
struct RepairedAddressBook {
    std::size_t file = 0;
    std::filesystem::path listing; // empty when none was written
    std::size_t contacts = 0;
    FileProblem problem;
    std::optional<OutputFailure> outputFailure; // the listing could not be written
};

// An IncrediMail 2 store found through its database and read from the recovered copy.
struct RepairedStore {
    std::size_t database = 0;         // the found file
    std::filesystem::path copyFolder; // the store's recovered files, as a store folder
    std::string version;              // the schema's, when the database says
    std::size_t folders = 0;          // folders that gave mails
    std::size_t mails = 0;            // mails written, whole or damaged
    std::string failure;              // why it was not read whole (a damaged database)
    std::vector<std::string> notes;   // what was passed over, and why
};

struct UndeleteResult {
    std::vector<FoundVolume> volumes;
    std::vector<FoundFile> files;
    std::vector<RepairedMailbox> mailboxes;
    std::vector<RepairedAddressBook> addressBooks;
    std::vector<RepairedStore> stores;
    bool noFileSystem = false; // libtsk knows no file system on the range
    bool stopped = false;      // the run control ended the run; what was completed stays
    // The first output that could not be made, written or committed: the run ended there.
    std::optional<OutputFailure> outputFailure;
    std::size_t unreadableSectors = 0;               // met anywhere, metadata included
    std::vector<std::uint64_t> unreadableSectorsMet; // those sectors of the disk, ascending
};

std::string_view fileStateName(FileState state);
std::string_view storeFileKindName(StoreFileKind kind);

} // namespace kelvane
