/*
 * Finds which kind of store a folder holds, reads its mails and saves them below the output
 * folder. repairStore looks for a database first: with one, the catalog's headers are grouped by
 * container and go to StoreReader::readContainer; without one, index and message files go to
 * readMailboxFile. Both list mails into a MailResults, which saveAll writes out and moves into the
 * mailbox. The reader fills the caller's StoreRepairResult by reference; its two public methods
 * return false for a stop, while failures are noted in the mailbox and the run goes on.
 */
#include "repair/StoreRepair.h"

#include "platform/MemoryStoreFolder.h"
#include "platform/StoreDatabase.h"
#include "platform/StoreFolder.h"
#include "repair/Attachments.h"
#include "repair/MessageStore.h"
#include "repair/SaveMails.h"
#include "repair/StoreCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <span>

namespace kelvane {

namespace fs = std::filesystem;

namespace {

bool continueRun(RunControl* control) {
    return control == nullptr || control->checkpoint();
}

// Lets names that differ only in letter case meet, as "INBOX" and "Inbox". The lambda takes
// unsigned char because tolower is undefined for most negative values a plain char can hold.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A mail read whole into memory, read like a message file.
class BytesDevice final : public OpenDevice {
public:
    explicit BytesDevice(std::string bytes) : bytes(std::move(bytes)) {}
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        // The second test subtracts rather than adds, so a huge offset cannot wrap round: with 100
        // bytes, 10 bytes at offset 90 are read, while 11 there are refused. A read is given whole
        // or not at all.
        if (byteOffset > bytes.size() || destination.size() > bytes.size() - byteOffset) {
            return false;
        }
        std::memcpy(destination.data(), bytes.data() + byteOffset, destination.size());
        return true;
    }
    std::optional<std::uint64_t> byteSize() override { return bytes.size(); }

private:
    std::string bytes;
};

// The folder a mailbox is saved into: the chosen one itself for an empty path, else `made`,
// made folder by folder below it and never through a link.
const OutputFolder* mailboxFolder(const OutputFolder& output,
                                  const std::vector<std::string>& folderPath,
                                  std::optional<OutputFolder>& made, std::string& failure) {
    // The first name is made below the output folder, the next below the folder just made:
    // {"Work", "Bills"} ends with `made` holding Work/Bills. The pointer returned points into
    // `made` or to `output`, so both must outlive its use.
    for (const std::string& name : folderPath) {
        made = (made ? *made : output).subfolder(name, true, &failure);
        if (!made) {
            return nullptr;
        }
    }
    return made ? &*made : &output;
}

// Every row of the results, for a save of all.
std::vector<std::size_t> allRows(const MailResults& results) {
    std::vector<std::size_t> rows(results.rowCount());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = row;
    }
    return rows;
}

// Saves every row of `results` and moves its mails into the mailbox's list.
void saveAll(const MailResults& results, const SavePlaces& places, const OutputFolder& folder,
             StoreMailbox& mailbox, RepairView& view, RunControl* control) {
    const std::vector<std::size_t> rows = allRows(results);
    const SaveResult saved = saveTickedRows(results, rows, places, folder, view, control);
    std::map<std::size_t, fs::path> savedByRow;
    for (const SavedFile& file : saved.mailFiles) {
        savedByRow[file.row] = file.path;
    }
    mailbox.attachmentsSaved += saved.attachmentFiles.size();
    for (const SaveFailure& failure : saved.failures) {
        mailbox.failures.push_back(failure.path.string() + ": " + failure.reason);
    }
    // Mail rows go into the mailbox in row order, which readContainer relies on to give each mail
    // its header by position. A mail without a saved file is listed all the same, with an empty
    // path.
    for (std::size_t row = 0; row < results.rowCount(); ++row) {
        if (results.row(row).isMailRow()) {
            const auto found = savedByRow.find(row);
            mailbox.mails.push_back({results.mailOfRow(row),
                                     found != savedByRow.end() ? found->second : fs::path(),
                                     std::nullopt});
        }
    }
}

// Keeps references to the caller's folders, view and result, so those must outlive it. One
// instance serves the whole run, and each call of readMailboxFile or readContainer adds one
// mailbox to the result.
class StoreReader {
public:
    StoreReader(const fs::path& storeFolder, const OutputFolder& output, DeletedMails rule,
                RepairView& view, RunControl* control, StoreRepairResult& result)
        : storeFolder(storeFolder), output(output), rule(rule), view(view), control(control),
          result(result) {}

    // One IncrediMail 1 mailbox: an index with its message file, or a message file alone.
    bool readMailboxFile(const fs::path& file, const std::string& name) {
        // Added before anything can fail, so that even a mailbox whose output folder cannot be
        // made appears in the result with its reason. The method then returns true, as one lost
        // mailbox does not end the run.
        StoreMailbox& mailbox = result.mailboxes.emplace_back();
        mailbox.folderPath = {name};
        std::string failure;
        std::optional<OutputFolder> made;
        const OutputFolder* folder = mailboxFolder(output, mailbox.folderPath, made, failure);
        if (folder == nullptr) {
            mailbox.failures.push_back(failure);
            return true;
        }
        mailbox.outputFolder = folder->path();
        MailResults results;
        MessageNumbers numbers;
        MailListing listing(results, view, numbers, folder->path());
        listing.control = control;
        listing.deletedMails = rule;
        const MessageStoreResult listed = readMessageStore(file, listing);
        mailbox.deletedLeftOut = listed.deletedLeftOut;
        if (listed.outcome == MessageStoreOutcome::Stopped) {
            return false;
        }
        // A failure here does not end the mailbox: mails listed before it are still in `results`
        // and are saved below. The file named is the one that failed when known, else the file
        // given.
        if (listed.outcome != MessageStoreOutcome::Completed) {
            mailbox.failures.push_back(
                (listed.failedFile.empty() ? file : listed.failedFile).string() +
                (listed.failure
                     ? ": read error at offset " + std::to_string(listed.failure->byteOffset)
                     : ": " + listed.openFailure));
        }
        saveAll(results, {listing.messageFilePath, folder->path()}, *folder, mailbox, view,
                control);
        return continueRun(control);
    }

    // The mails of one IncrediMail 2 folder.
    bool readContainer(const StoreContainer& container, const std::vector<StoreHeader>& headers) {
        StoreMailbox& mailbox = result.mailboxes.emplace_back();
        mailbox.folderPath = container.folderPath;
        std::string failure;
        std::optional<OutputFolder> made;
        const OutputFolder* folder = mailboxFolder(output, mailbox.folderPath, made, failure);
        if (folder == nullptr) {
            mailbox.failures.push_back(failure);
            return true;
        }
        mailbox.outputFolder = folder->path();
        MessageNumbers numbers; // one run of numbers per folder
        std::optional<SourceFile> messageFile;
        fs::path messageFilePath;
        if (container.fileName) {
            messageFilePath = storeFolder / (*container.fileName + ".imm");
            // When the open fails, `failure` keeps the reason until the first header that needs
            // this file. Headers with a message file of their own are still read.
            messageFile = SourceFile::open(messageFilePath, &failure);
        }
        std::uint64_t withoutMessageFile = 0;
        // Mails of the shared message file are gathered here and saved together after the loop,
        // while readOwnMessageFile saves its mail at once. So the mailbox lists mails with files
        // of their own first, whatever the order of the headers.
        MailResults inFile;
        MailListing fileListing(inFile, view, numbers, folder->path());
        fileListing.messageFilePath = messageFilePath;
        std::vector<StoreHeader> listedInFile; // the header of each mail row, in order
        for (const StoreHeader& header : headers) {
            if (!continueRun(control)) {
                return false;
            }
            if (!isListedUnder(rule, header.isDeleted)) {
                ++mailbox.deletedLeftOut;
                continue;
            }
            IndexRecord known;
            known.isDeleted = header.isDeleted;
            known.subject = header.subject;
            if (header.location != 0) {
                readOwnMessageFile(header, known, *folder, numbers, mailbox);
                continue;
            }
            if (!messageFile) {
                // Said once for the folder, not once per mail.
                if (++withoutMessageFile == 1) {
                    mailbox.failures.push_back(
                        container.fileName ? failure
                                           : std::string("the folder names no message file"));
                }
                continue;
            }
            // The offset is checked first so that the subtraction cannot wrap below zero. In a
            // file of 1000 bytes, a message at 900 may be 100 bytes long; 101 is refused, and so
            // is an offset of 1000.
            if (header.messageOffset >= messageFile->length() ||
                header.messageSize > messageFile->length() - header.messageOffset) {
                mailbox.failures.push_back("header " + std::to_string(header.id) +
                                           ": its message lies past the end of " +
                                           messageFilePath.filename().string());
                continue;
            }
            // recordMessage may add no row, so the header is kept only when the row count grew.
            // With headers 7, 8 and 9, of which 8 adds none, `listedInFile` is {7, 9} and lines up
            // with the mails saved.
            const std::size_t rowsBefore = inFile.rowCount();
            const RecordResult recorded = recordMessage(
                fileListing, *messageFile,
                {header.messageOffset, header.messageSize, MessageOrigin::IndexWalk}, &known);
            if (inFile.rowCount() > rowsBefore) {
                listedInFile.push_back(header);
            }
            if (recorded.outcome == RecordOutcome::ReadFailed) {
                mailbox.failures.push_back(messageFilePath.string() + ": read error at offset " +
                                           std::to_string(recorded.failure->byteOffset));
            }
        }
        if (withoutMessageFile > 1) {
            mailbox.failures.push_back(std::to_string(withoutMessageFile) +
                                       " mails of the folder's message file are not read");
        }
        if (inFile.rowCount() > 0 && messageFile) {
            SavePlaces places{messageFilePath, folder->path()};
            places.openMessageFile = &*messageFile;
            // The mailbox may already hold mails from files of their own, so the pairing with
            // headers starts at the old size. It relies on a header adding no more than one mail
            // row.
            const std::size_t mailsBefore = mailbox.mails.size();
            saveAll(inFile, places, *folder, mailbox, view, control);
            for (std::size_t i = mailsBefore, k = 0;
                 i < mailbox.mails.size() && k < listedInFile.size(); ++i, ++k) {
                mailbox.mails[i].header = listedInFile[k];
            }
        }
        return continueRun(control);
    }

private:
    // A mail in "Messages/<Location>/<HeaderID>/msg.iml", with the attachments beside it.
    void readOwnMessageFile(const StoreHeader& header, const IndexRecord& known,
                            const OutputFolder& folder, MessageNumbers& numbers,
                            StoreMailbox& mailbox) {
        OwnMessage own = readOwnMessage(storeFolder, header.location, header.id);
        if (!own.failure.empty()) {
            mailbox.failures.push_back(own.path.string() + ": " + own.failure);
            return;
        }
        const fs::path path = own.path;
        std::string bytes = std::move(own.bytes);
        // The length is taken before the bytes are moved into the device. The whole file counts as
        // one message, so recordMessage is told to start at 0 and take this length.
        const std::uint64_t length = bytes.size();
        SourceFile messageFile(std::make_unique<BytesDevice>(std::move(bytes)));
        std::unique_ptr<StoreFolder> attachments = own.folder->subfolder(attachmentStoreName);
        // An empty folder in memory takes the place of a missing attachments folder, so
        // `attachmentStore` points to a folder in both cases. `attachments` and `none` own what it
        // points to and must live until saveAll returns.
        MemoryStoreFolder none({});
        StoreFolder* attachmentStore = attachments ? attachments.get() : &none;
        MailResults results;
        MailListing listing(results, view, numbers, folder.path());
        listing.messageFilePath = path;
        listing.attachmentStore = attachmentStore;
        recordMessage(listing, messageFile, {0, length, MessageOrigin::IndexWalk}, &known);
        SavePlaces places{path, folder.path()};
        places.openMessageFile = &messageFile;
        places.attachmentStore = attachmentStore;
        const std::size_t mailsBefore = mailbox.mails.size();
        saveAll(results, places, folder, mailbox, view, control);
        for (std::size_t i = mailsBefore; i < mailbox.mails.size(); ++i) {
            mailbox.mails[i].header = header;
        }
    }

    const fs::path& storeFolder;
    const OutputFolder& output;
    DeletedMails rule;
    RepairView& view;
    RunControl* control;
    StoreRepairResult& result;
};

} // namespace

// The first name in storeDatabaseNames that is there wins. symlink_status looks at the entry
// itself, so a link counts even when its target is gone.
std::optional<fs::path> storeDatabaseIn(const fs::path& storeFolder) {
    for (const std::string_view name : storeDatabaseNames) {
        std::error_code error;
        const fs::path candidate = storeFolder / std::string(name);
        if (fs::exists(fs::symlink_status(candidate, error))) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Goes by the ending of the name alone. The order of databaseLogEndings matters: the first must be
// the write-ahead log's, the second the rollback journal's. Other names give an empty text.
std::string databaseLogNote(std::string_view logName) {
    const std::string name(logName);
    if (name.ends_with(databaseLogEndings[0])) {
        return name + " is the database's write-ahead log, which is not read: mails written only "
                      "to it may be missing";
    }
    if (name.ends_with(databaseLogEndings[1])) {
        return name + " is the database's rollback journal, which is not played back: the "
                      "database may hold a change that was never completed";
    }
    return {};
}

OwnMessage readOwnMessage(const fs::path& storeFolder, std::uint64_t location,
                          std::int64_t headerId) {
    OwnMessage own;
    const std::string locationName = std::to_string(location);
    const std::string id = std::to_string(headerId);
    // This path serves for messages and as the listing's file path; the file itself is opened step
    // by step through the folders below.
    own.path = storeFolder / std::string(ownMessagesFolder) / locationName / id /
               std::string(ownMessageFileName);
    // Folder by folder, each a plain name made of digits, never through a link.
    DiskStoreFolder store(storeFolder);
    std::unique_ptr<StoreFolder> messages = store.subfolder(ownMessagesFolder);
    std::unique_ptr<StoreFolder> located = messages ? messages->subfolder(locationName) : nullptr;
    own.folder = located ? located->subfolder(id) : nullptr;
    std::string failure = "no such folder, or a link";
    std::unique_ptr<FileReader> reader =
        own.folder ? own.folder->open(ownMessageFileName, failure) : nullptr;
    if (!reader) {
        own.failure = failure;
        return own;
    }
    if (reader->byteSize() > maxOwnMessageBytes) {
        own.failure = "larger than " + std::to_string(maxOwnMessageBytes) + " bytes";
        return own;
    }
    std::array<char, 64 * 1024> chunk{};
    while (own.bytes.size() <= maxOwnMessageBytes) {
        const std::optional<std::size_t> got = reader->read(chunk.data(), chunk.size(), &failure);
        if (!got) {
            // Half a mail is not handed on: the bytes read before the error are dropped, and the
            // caller gets the reason instead.
            own.bytes.clear();
            own.failure = failure;
            return own;
        }
        if (*got == 0) {
            break;
        }
        own.bytes.append(chunk.data(), *got);
    }
    if (own.bytes.empty()) {
        own.failure = "empty";
    }
    return own;
}

namespace {

// What lies beside the database and is not read: its logs, and a second database.
std::vector<std::string> unreadBesideNotes(const fs::path& database) {
    std::vector<std::string> notes;
    const auto isThere = [](const fs::path& file) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(file, error);
        // An empty log holds nothing; a link is not followed, but it is there.
        return fs::exists(status) &&
               !(fs::is_regular_file(status) && fs::file_size(file, error) == 0 && !error);
    };
    for (const std::string_view ending : databaseLogEndings) {
        const std::string name = database.filename().string() + std::string(ending);
        if (isThere(database.parent_path() / name)) {
            notes.push_back(databaseLogNote(name));
        }
    }
    for (const std::string_view name : storeDatabaseNames) {
        if (name != database.filename().string() &&
            isThere(database.parent_path() / std::string(name))) {
            notes.push_back(std::string(name) + " is a second database of the store, which is not "
                                                "read: mails only it places may be missing");
        }
    }
    return notes;
}

void repairIncrediMail2(const fs::path& database, StoreReader& reader, RepairView& view,
                        RunControl* control, const StoreMailChoice& chosen,
                        StoreRepairResult& result) {
    result.kind = StoreKind::IncrediMail2;
    result.database = database;
    result.notes = unreadBesideNotes(database);
    std::string failure;
    std::unique_ptr<StoreDatabase> opened = openStoreDatabase(database, failure);
    if (!opened) {
        result.failure = database.string() + ": " + failure;
        return;
    }
    StoreCatalog catalog = readStoreCatalog(*opened, control);
    result.version = catalog.version;
    result.notes.insert(result.notes.end(), std::make_move_iterator(catalog.notes.begin()),
                        std::make_move_iterator(catalog.notes.end()));
    // No return here: a table that ended early may have given headers before that, and those are
    // still repaired. With a wrong schema the catalog holds no headers, so the loops below do
    // nothing.
    if (!catalog.failure.empty()) {
        result.failure = database.filename().string() + ": " + catalog.failure;
    }
    if (catalog.stopped) {
        result.stopped = true;
        return;
    }
    // Grouped by folder, so that a folder's message file is opened once for its mails. `at` finds
    // the container, since the catalog takes no header of an unknown one. The choice is asked
    // before the header is moved away.
    std::map<std::int64_t, std::vector<StoreHeader>> byContainer;
    for (StoreHeader& header : catalog.headers) {
        // A folder none of whose mails is chosen gets no folder in the output.
        if (!chosen || chosen(catalog.containers.at(header.containerId), header)) {
            byContainer[header.containerId].push_back(std::move(header));
        }
    }
    std::size_t done = 0;
    for (const auto& [id, headers] : byContainer) {
        // With three folders the steps are 0, 33 and 66, then 100 after the loop. An empty map
        // does not enter the loop, so there is no division by zero.
        view.setProgress(static_cast<int>(done++ * 100 / byContainer.size()));
        if (!reader.readContainer(catalog.containers.at(id), headers)) {
            result.stopped = true;
            return;
        }
    }
    view.setProgress(100);
}

void repairIncrediMail1(const fs::path& storeFolder, StoreReader& reader,
                        StoreRepairResult& result) {
    // The mailboxes by name: an index, else a message file alone.
    std::map<std::string, std::pair<std::string, fs::path>> mailboxes;
    std::error_code error;
    for (fs::directory_iterator entry(storeFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept apart from `error`, which ends the walk: an entry whose type cannot be told is
        // passed over alone. is_regular_file follows links, so a link to a file needs the second
        // test to be left out.
        std::error_code statusError;
        if (!entry->is_regular_file(statusError) || entry->is_symlink(statusError)) {
            continue;
        }
        const fs::path file = entry->path();
        const std::string extension = lowerCase(file.extension().string());
        const std::string key = lowerCase(file.stem().string());
        // An index replaces a message file of the same name, and a message file is added only when
        // the name is new, so either may come first: Inbox.imm followed by INBOX.imh leaves
        // INBOX.imh under "inbox". The name as written is kept for the output folder.
        if (extension == ".imh" || (extension == ".imm" && !mailboxes.contains(key))) {
            mailboxes[key] = {file.stem().string(), file};
        }
    }
    if (mailboxes.empty()) {
        return;
    }
    result.kind = StoreKind::IncrediMail1;
    for (const auto& [key, mailbox] : mailboxes) {
        if (!isPlainFileName(mailbox.first)) {
            result.notes.push_back(mailbox.second.filename().string() +
                                   ": its name is no plain folder name; passed over");
            continue;
        }
        if (!reader.readMailboxFile(mailbox.second, mailbox.first)) {
            result.stopped = true;
            return;
        }
    }
}

} // namespace

StoreRepairResult repairStore(const fs::path& storeFolder, const OutputFolder& output,
                              DeletedMails deletedMails, RepairView& view, RunControl* control,
                              const StoreMailChoice& chosen) {
    StoreRepairResult result;
    StoreReader reader(storeFolder, output, deletedMails, view, control, result);
    // A database decides the kind of store even when it cannot be opened: the failure is then
    // reported, with no falling back to the message files in the folder.
    if (const std::optional<fs::path> database = storeDatabaseIn(storeFolder)) {
        repairIncrediMail2(*database, reader, view, control, chosen, result);
    } else {
        repairIncrediMail1(storeFolder, reader, result);
    }
    return result;
}

} // namespace kelvane
