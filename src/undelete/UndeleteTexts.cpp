/*
 * Puts an undelete's typed results into English: a phrase for one file's problem, and the report
 * lines of one repaired store. The phrases carry no file name, so the caller has to say which file
 * is meant, while the store lines each begin with the volume folder and path. The numbers in a
 * problem change their meaning with its kind, so the code that fills one in and the case that
 * prints it must agree. Nothing is kept between calls.
 */
#include "undelete/UndeleteTexts.h"

namespace kelvane {

namespace {

// Takes 64 bits so that sizes of 4 GiB and more print whole, as plain digits without separators.
std::string number(std::uint64_t value) {
    return std::to_string(value);
}

} // namespace

std::string fileProblemText(const FileProblem& problem) {
    // Built for every kind but used only by the three size cases; elsewhere total may mean
    // something else and this text is dropped.
    const std::string claimed = "its size says " + number(problem.total) + " bytes";
    // There is no default, so a compiler that warns about unhandled enumerators can point at a new
    // kind that has no words yet.
    switch (problem.kind) {
    case FileProblemKind::None:
        return "";
    case FileProblemKind::RecordUnreadable:
        return "its record cannot be read: " + problem.detail;
    case FileProblemKind::NoContent:
        return "its record holds no content";
    case FileProblemKind::PartlyUnmapped:
        return "part of its content is no longer mapped";
    case FileProblemKind::BlocksTaken:
        return number(problem.count) + " of its blocks belong to other files now";
    // With count 4096, total 10000 and detail "timeout": "only 4096 of its 10000 bytes could be
    // read (timeout)".
    case FileProblemKind::ShortRead:
        return "only " + number(problem.count) + " of its " + number(problem.total) +
               " bytes could be read (" + problem.detail + ")";
    case FileProblemKind::ChainEndsEarly:
        return "its chain of blocks ends after " + number(problem.count) + " of its " +
               number(problem.total) + " bytes (the file system names no block for the rest)";
    case FileProblemKind::UnreadableSectors:
        return number(problem.count) + " unreadable sector(s) came back as zeros";
    case FileProblemKind::SizeBeyondKind:
        return claimed + ", more than its index's mails can hold (" + number(problem.limit) +
               " bytes); the first " + number(problem.limit) + " are copied";
    case FileProblemKind::SizeBeyondVolume:
        return claimed + ", more than its volume holds; the first " + number(problem.limit) +
               " are copied";
    // Count and limit are separate here: total 9000, count 4096 and limit 8192 say that the blocks
    // hold 4096 bytes but the copy ends at byte 8192.
    case FileProblemKind::SizeUnmapped:
        return claimed + ", but its blocks hold only " + number(problem.count) +
               " of them; the copy ends at byte " + number(problem.limit);
    // The detail is the whole phrase, so it must not be empty: an empty text means no problem.
    case FileProblemKind::OutputRefused:
        return problem.detail;
    case FileProblemKind::Stopped:
        return "stopped before it was copied";
    case FileProblemKind::NoIndexSignature:
        return "it does not begin with the index signature";
    // Limit is the byte where the record ends, not a cap: record 3 with limit 5000 and total 4800
    // ends 200 bytes too far.
    case FileProblemKind::RecordPastMessageFile:
        return "record " + number(problem.record) + " ends at byte " + number(problem.limit) +
               ", past the message file's " + number(problem.total) + " bytes";
    // Record 0 stands for no record number and drops the prefix: count 512 gives "no header line
    // at byte 512", and with record 2 "record 2: no header line at byte 512".
    case FileProblemKind::NoHeaderLine:
        return (problem.record == 0 ? std::string() : "record " + number(problem.record) + ": ") +
               "no header line at byte " + number(problem.count);
    case FileProblemKind::IndexUnreadable:
        return "the index cannot be read at byte " + number(problem.count);
    case FileProblemKind::MessageFileUnreadable:
        return (problem.record == 0 ? std::string() : "record " + number(problem.record) + ": ") +
               "the message file cannot be read at byte " + number(problem.count);
    case FileProblemKind::Empty:
        return "it is empty";
    case FileProblemKind::HeaderCut:
        return "it ends inside its header";
    case FileProblemKind::NoMessageFileBeside:
        return "no message file was recovered beside it";
    case FileProblemKind::MailboxCutShort:
        return "the mailbox could not be read to its end";
    case FileProblemKind::SaveFailed:
        return problem.detail;
    case FileProblemKind::NothingToList:
        return "nothing to list: the copy is empty";
    case FileProblemKind::ListingCutShort:
        return problem.detail.empty() ? "the address book could not be read to its end"
                                      : problem.detail;
    case FileProblemKind::NoAddressBookSignature:
        return "it does not begin with the address book signature";
    // Limit is the record's full length and count the part of it that is present.
    case FileProblemKind::ContactRecordCut:
        return "it ends inside contact record " + number(problem.record) + ", after " +
               number(problem.count) + " of its " + number(problem.limit) + " bytes";
    case FileProblemKind::ContactRecordJunk:
        return "contact record " + number(problem.record) + " does not read as a contact (byte " +
               number(problem.count) + " of it)";
    case FileProblemKind::EndsInsideALine:
        return "it ends inside a line after " + number(problem.count) +
               " bytes: the length it was carved with may be another mail's";
    case FileProblemKind::NoDatabaseHeader:
        return "it does not begin with a database header";
    case FileProblemKind::DatabaseSizeDiffers:
        return "it holds " + number(problem.count) + " bytes where its header gives " +
               number(problem.total);
    case FileProblemKind::StoreUnreadable:
        return "the store's database could not be read whole: " + problem.detail;
    case FileProblemKind::NotPlacedByDatabase:
        return "the store's database does not place its mails: they are cut where a header "
               "block seems to begin";
    case FileProblemKind::BlocksGuessed:
        return "its file system no longer lists the deleted file's blocks: those its copy was "
               "read from are a guess";
    case FileProblemKind::ContactRecordUnreadable:
        return "contact record " + number(problem.record) + " could not be read from the copy";
    }
    // Reached only by a value without a case above, which then reads as no problem.
    return "";
}

// The store must belong to this result, because its database and that file's volume are looked up
// in the result's own lists.
std::vector<std::string> repairedStoreLines(const UndeleteResult& result,
                                            const RepairedStore& store) {
    const FoundFile& database = result.files.at(store.database);
    const std::string name = result.volumes.at(database.volume).folderName + "/" + database.path;
    std::vector<std::string> lines{
        name + ": IncrediMail 2 store" +
        (store.version.empty() ? std::string() : ", version " + store.version) + ": " +
        number(store.mails) + " mail(s) in " + number(store.folders) + " folder(s)"};
    // A failure adds a line and leaves the counts above standing.
    if (!store.failure.empty()) {
        lines.push_back(name + ": not read whole: " + store.failure);
    }
    for (const std::string& note : store.notes) {
        lines.push_back(name + ": " + note);
    }
    return lines;
}

} // namespace kelvane
