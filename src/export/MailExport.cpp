/*
 * Copies what a source holds into mboxes, .eml files, vCards and CSV tables below one output
 * folder. exportMailboxes makes its checks before the first write, then takes the sources one by
 * one. Readers for message files, store databases and plain .eml files hand each mail to a
 * MailboxWriter, whose add() streams it to the .eml and the mbox together; deleted mails go to a
 * second writer. An .eml is committed mail by mail, an mbox in finish(), which must follow the
 * last add(). The readers return false when the RunControl stops them; other failures are noted
 * and the run goes on.
 */
#include "export/MailExport.h"

#include "export/ContactCard.h"
#include "export/ContactCsv.h"
#include "export/ContactRecords.h"
#include "export/ExportSources.h"
#include "export/MailFileName.h"
#include "export/MailWeave.h"
#include "export/MboxFormat.h"
#include "platform/MemoryStoreFolder.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SingleByteCodePage.h"
#include "platform/StoreDatabase.h"
#include "platform/StoreFolder.h"
#include "repair/Attachments.h"
#include "repair/MailListing.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/StoreCatalog.h"
#include "repair/StoreRepair.h"

#include <memory>
#include <span>

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// The folder `relative` below `top`, made level by level (each a plain name, never a link).
std::optional<OutputFolder> folderBelow(const OutputFolder& top, const fs::path& relative,
                                        std::string& failure) {
    std::optional<OutputFolder> current;
    for (const fs::path& part : relative) {
        // An empty relative folder leaves a trailing separator: "mbox" joined with it is "mbox/",
        // whose parts are "mbox" and an empty one.
        if (part.empty() || part == ".") {
            continue;
        }
        std::optional<OutputFolder> next =
            (current ? *current : top).subfolder(part.string(), true, &failure);
        if (!next) {
            return std::nullopt;
        }
        current = std::move(next);
    }
    if (!current) {
        failure = "no folder below " + top.path().string();
    }
    return current;
}

// Gives the whole content or nothing: a read error midway discards the bytes so far, and a link is
// refused. The size is just a hint for reserving; reading goes on in 64 KiB pieces until a read
// gives 0 bytes, so a file whose length changed is still read to its end.
std::optional<std::string> readWholeFile(const fs::path& path, std::string& failure) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, &failure, LinkRule::Refuse);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file->byteSize()));
    std::string chunk(1 << 16, '\0');
    while (true) {
        const std::optional<std::size_t> got = file->read(chunk.data(), chunk.size(), &failure);
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            return bytes;
        }
        bytes.append(chunk.data(), *got);
    }
}

// What a store's index record says of its mail, for the mail's file name.
IndexedMailFacts factsOf(const MailItem& item) {
    IndexedMailFacts facts;
    if (item.indexRecord) {
        if (item.indexRecord->sentTime != 0) {
            facts.sentTime = item.indexRecord->sentTime;
        }
        facts.from = item.indexRecord->from;
        facts.subject = item.indexRecord->subject;
    }
    return facts;
}

// Where an export writes, and the names given out in each of its .eml folders: two mailboxes
// may write into one folder (a folder of earlier mails beside a store's mailbox of its name).
struct ExportTarget {
    const OutputFolder& output;
    const WeaveLimits& limits;
    // The writers keep pointers to these entries. That works because a std::map leaves its
    // elements in place as others are added, which happens while a mailbox's writer is open and
    // the one for its deleted mails is being made.
    std::map<std::string, MailFileNames> namesByFolder; // by relative path, case-folded
};

// A mail's .eml file and its mbox entry, both given the woven bytes as they come: the mbox
// gets them quoted.
class MailOutputs final : public MailSink {
public:
    // Either file may be null, when it could not be created; the other still gets the mail.
    MailOutputs(OutputFile* eml, OutputFile* mbox) : eml(eml), mbox(mbox) {}

    void write(std::string_view bytes) override {
        if (eml != nullptr) {
            eml->write(bytes);
        }
        if (mbox != nullptr) {
            quoted.clear();
            quoting.put(bytes, quoted);
            // The write comes first in the condition so that later pieces are still written after
            // a failed one, while the failure sticks until the end of the entry.
            isMboxWritten = mbox->write(quoted) && isMboxWritten;
        }
    }
    // Ends the mbox entry; whether every write of it went through.
    bool finishMboxEntry() {
        if (mbox == nullptr) {
            return false;
        }
        // finish() gives what the quoting adds at the end of a mail, so this must run once per
        // mail, after its last piece and before the next mail's "From " line.
        quoted.clear();
        quoting.finish(quoted);
        return mbox->write(quoted) && isMboxWritten;
    }

private:
    OutputFile* eml;
    OutputFile* mbox;
    MboxQuoting quoting;
    std::string quoted; // one piece's mbox text
    bool isMboxWritten = true;
};

class MailboxWriter {
public:
    // Opens both outputs, each independent of the other: when one can't be created its failure is
    // noted and the mails still go to the other. `result` is filled in place and must stay where
    // it is until finish().
    MailboxWriter(ExportTarget& target, const MailboxSource& source, MailboxExport& result)
        : result(result), limits(target.limits) {
        const OutputFolder& output = target.output;
        std::string failure;
        const fs::path mboxRelative = fs::path(mboxFolderName) / source.relativeFolder;
        std::optional<OutputFolder> mboxFolder = folderBelow(output, mboxRelative, failure);
        result.mboxPath = output.path() / mboxRelative / (source.name + ".mbox");
        if (mboxFolder) {
            mbox = mboxFolder->createFile(source.name + ".mbox", &failure, ExistingTarget::Keep);
        }
        if (!mbox) {
            result.failures.push_back(result.mboxPath.string() + ": " + failure);
        }
        const fs::path emlRelative = fs::path(emlFolderName) / source.relativeFolder / source.name;
        // Normalised and case-folded, so that "eml/Inbox" and "eml/inbox" share one set of names:
        // where the file system ignores case they are one folder, and equal names would collide.
        names = &target.namesByFolder[caseFoldedName(emlRelative.lexically_normal().string())];
        emlFolder = folderBelow(output, emlRelative, failure);
        if (!emlFolder) {
            result.failures.push_back(failure);
        }
    }

    // Writes one mail to both outputs. The name is taken first, since the reports use it even when
    // no .eml can be made.
    void add(std::string_view mail, const IndexedMailFacts& facts, StoreFolder* store) {
        const std::string emlName = names->take(mailFileStem(mail, facts));
        std::string failure;
        std::optional<OutputFile> file =
            emlFolder ? emlFolder->createFile(emlName, &failure, ExistingTarget::Keep)
                      : std::nullopt;
        if (mbox) {
            // Weaving changes no From, Date or Received field: the stored header tells.
            mbox->write(mboxFromLine(mail));
        }
        MailOutputs outputs(file ? &*file : nullptr, mbox ? &*mbox : nullptr);
        const WeaveReport woven = weaveMail(mail, store, outputs, limits);
        // Counts a mail when the pieces of its entry were written; without an mbox this is false.
        // The count reaches the result in finish().
        if (outputs.finishMboxEntry()) {
            ++mailsInMbox;
        }
        const auto name = [&](const std::vector<std::string>& texts,
                              std::vector<std::string>& into) {
            for (const std::string& text : texts) {
                into.push_back(emlName + ": " + text);
            }
        };
        name(woven.missingAttachments, result.missingAttachments);
        name(woven.placeholdersLeft, result.placeholdersLeft);
        name(woven.attachmentsLeftOut, result.attachmentsLeftOut);
        name(woven.readFailures, result.failures);
        // A missing folder was noted by the constructor; asking here keeps it from being repeated
        // for each mail.
        if (emlFolder) {
            // `failure` comes from createFile when there is no file, else from commit. Attachments
            // count with their .eml alone, so a mail that reached just the mbox adds none.
            if (file && file->commit(&failure)) {
                ++result.mailFiles;
                result.attachments += woven.attachmentsWoven;
            } else {
                result.failures.push_back((emlFolder->path() / emlName).string() + ": " + failure);
            }
        }
    }

    // Commits the mbox and publishes its mail count, which the result doesn't get when the commit
    // fails. A missing mbox was noted by the constructor and isn't noted again. A writer dropped
    // without this call leaves its mbox uncommitted.
    void finish() {
        std::string failure;
        if (mbox && mbox->commit(&failure)) {
            result.mboxWritten = true;
            result.mails = mailsInMbox;
        } else if (mbox) {
            result.failures.push_back(result.mboxPath.string() + ": " + failure);
        }
    }

private:
    MailboxExport& result;
    const WeaveLimits& limits;
    std::optional<OutputFile> mbox;
    std::optional<OutputFolder> emlFolder;
    MailFileNames* names = nullptr;
    std::size_t mailsInMbox = 0;
};

// The mails the user deleted that a mailbox's index still knows go into a mailbox of their own,
// "Deleted items", in a folder named after theirs: a mail program shows them as a folder beside
// the mailbox, where an expunged flag in the mbox would hide them.
class DeletedItems {
public:
    // For a mailbox "Inbox" in "Home" the deleted mails go to "mbox/Home/Inbox/Deleted items.mbox"
    // and "eml/Home/Inbox/Deleted items".
    DeletedItems(ExportTarget& target, const MailboxSource& mailbox)
        : target(target), source{mailbox.relativeFolder / mailbox.name,
                                 std::string(deletedItemsName),
                                 mailbox.storeFile,
                                 {}} {}

    // Opened at the first deleted mail, so a mailbox without any gets no empty mbox or folder. The
    // writer refers to this object's own `result`, so the object must not be moved once the writer
    // is open.
    MailboxWriter& writer() {
        if (!opened) {
            result.source = source.storeFile.value_or(fs::path());
            opened.emplace(target, source, result);
        }
        return *opened;
    }
    // The mailbox's export, when it held a deleted mail.
    std::optional<MailboxExport> finish() {
        if (!opened) {
            return std::nullopt;
        }
        opened->finish();
        return std::move(result);
    }

private:
    ExportTarget& target;
    MailboxSource source;
    MailboxExport result;
    std::optional<MailboxWriter> opened;
};

// The mails of a store's mailbox, found as the repair finds them.
bool exportStoreMailbox(const MailboxSource& source, MailboxWriter& writer, MailboxExport& result,
                        DeletedItems& deleted, RunControl* control) {
    MailResults listed;
    MemoryRepairView view;
    MessageNumbers numbers;
    MailListing listing(listed, view, numbers, fs::path());
    listing.control = control;
    listing.takenNumbers.emplace(); // the export names its files itself: no folder to look at
    // The listing's own look-ups of name="..." attachments are not needed here.
    MemoryStoreFolder noAttachments({});
    listing.attachmentStore = &noAttachments;
    const MessageStoreResult read = readMessageStore(*source.storeFile, listing);
    switch (read.outcome) {
    case MessageStoreOutcome::Completed:
        break;
    case MessageStoreOutcome::Stopped:
        return false;
    case MessageStoreOutcome::SourceUnreadable:
    case MessageStoreOutcome::NoMessageFile:
        // Returns true, as for a finished mailbox: false would end the whole export, and the
        // failure concerns this mailbox alone.
        result.failures.push_back(read.failedFile.string() + ": " + read.openFailure);
        return true;
    case MessageStoreOutcome::ReadFailed:
        result.failures.push_back(read.failedFile.string() + ": read error at offset " +
                                  std::to_string(read.failure->byteOffset) +
                                  "; the mails before it are exported");
        break;
    }
    std::string failure;
    std::optional<SourceFile> messageFile = SourceFile::open(listing.messageFilePath, &failure);
    if (!messageFile) {
        result.failures.push_back(listing.messageFilePath.string() + ": " + failure);
        return true;
    }
    DiskStoreFolder attachments(attachmentStoreFor(listing.messageFilePath));
    for (const MailItem& item : listed.mails()) {
        if (control != nullptr && !control->checkpoint()) {
            return false;
        }
        const bool isDeleted = item.isDeleted();
        // Start and size are held to the file's length, without wrapping below zero. In a file of
        // 1000 bytes, a mail at 900 of size 300 gets 100 bytes, and one at 1200 gets none and is
        // dropped by the empty() test.
        const std::uint64_t available =
            messageFile->length() - std::min(item.start, messageFile->length());
        std::string mail(static_cast<std::size_t>(std::min(item.size, available)), '\0');
        const std::optional<std::size_t> got =
            messageFile->readAt(item.start, std::as_writable_bytes(std::span(mail)));
        if (!got) {
            result.failures.push_back(listing.messageFilePath.string() + ": read error at offset " +
                                      std::to_string(item.start));
            continue;
        }
        // A read may give fewer bytes than asked; the zeros left behind them must not reach the
        // mail.
        mail.resize(*got);
        if (!mail.empty()) {
            (isDeleted ? deleted.writer() : writer).add(mail, factsOf(item), &attachments);
        }
    }
    return true;
}

// The mails of one IncrediMail 2 folder: from the folder's message file, or each from a file
// of its own with the attachments beside it.
bool exportContainer(const fs::path& storeFolder, const StoreContainer& container,
                     const std::vector<const StoreHeader*>& headers, MailboxWriter& writer,
                     MailboxExport& result, DeletedItems& deleted, RunControl* control) {
    std::optional<SourceFile> messageFile;
    std::string failure = "the folder names no message file";
    if (container.fileName) {
        messageFile = SourceFile::open(storeFolder / (*container.fileName + ".imm"), &failure);
    }
    DiskStoreFolder storeAttachments(storeFolder / std::string(attachmentStoreName));
    bool saidNoFile = false;
    for (const StoreHeader* header : headers) {
        if (control != nullptr && !control->checkpoint()) {
            return false;
        }
        std::string mail;
        StoreFolder* attachments = &storeAttachments;
        // Declared outside the branch that fills it, because `attachments` points at it until
        // add() returns.
        std::unique_ptr<StoreFolder> ownAttachments;
        // A location other than 0 means the mail has a file of its own; it can then be exported
        // even when the folder's message file did not open.
        if (header->location != 0) {
            OwnMessage own = readOwnMessage(storeFolder, header->location, header->id);
            if (!own.failure.empty()) {
                result.failures.push_back(own.path.string() + ": " + own.failure);
                continue;
            }
            mail = std::move(own.bytes);
            ownAttachments = own.folder->subfolder(attachmentStoreName);
            attachments = ownAttachments.get();
        } else if (!messageFile) {
            if (!saidNoFile) {
                result.failures.push_back(failure);
                saidNoFile = true;
            }
            continue;
        } else {
            const std::uint64_t length = messageFile->length();
            // The offset is tested first so that the subtraction can't wrap, and no sum is formed
            // that could overflow. With 1000 bytes and offset 900, size 100 passes and 200 is
            // refused; such a mail is skipped, not shortened as in exportStoreMailbox.
            if (header->messageOffset >= length ||
                header->messageSize > length - header->messageOffset) {
                result.failures.push_back("header " + std::to_string(header->id) +
                                          ": its message lies past the end of its file");
                continue;
            }
            mail.resize(static_cast<std::size_t>(header->messageSize));
            const std::optional<std::size_t> got =
                messageFile->readAt(header->messageOffset, std::as_writable_bytes(std::span(mail)));
            if (!got) {
                result.failures.push_back("header " + std::to_string(header->id) +
                                          ": read error at offset " +
                                          std::to_string(header->messageOffset));
                continue;
            }
            mail.resize(*got);
        }
        IndexedMailFacts facts;
        facts.subject = header->subject;
        (header->isDeleted ? deleted.writer() : writer).add(mail, facts, attachments);
    }
    return true;
}

// An IncrediMail 2 store: each folder of its database a mailbox in the store's folder tree.
bool exportStoreDatabase(ExportTarget& target, const MailboxSource& store, ExportSummary& summary,
                         RunControl* control) {
    const fs::path storeFolder = store.storeDatabase->parent_path();
    std::string failure;
    std::unique_ptr<StoreDatabase> database = openStoreDatabase(*store.storeDatabase, failure);
    StoreCatalog catalog;
    // Without a database the catalog stays empty and the reason is the one from openStoreDatabase;
    // with one, the catalog's own failure text replaces it.
    if (database) {
        catalog = readStoreCatalog(*database);
        failure = catalog.failure;
    }
    if (!failure.empty()) {
        MailboxExport& problem = summary.mailboxes.emplace_back();
        problem.source = *store.storeDatabase;
        problem.failures.push_back(store.storeDatabase->string() + ": " + failure +
                                   "; what could be read is exported");
    }
    // Groups the headers by folder, in the order of the folder ids. The pointers lead into
    // catalog.headers, which must not change from here on. A container without headers doesn't
    // appear, so it makes no mailbox.
    std::map<std::int64_t, std::vector<const StoreHeader*>> byContainer;
    for (const StoreHeader& header : catalog.headers) {
        byContainer[header.containerId].push_back(&header);
    }
    for (const auto& [id, headers] : byContainer) {
        // Needs a container for each header's containerId: at() throws on a key it doesn't hold.
        const StoreContainer& container = catalog.containers.at(id);
        // The database is passed as storeFile too, because DeletedItems takes its result's source
        // from there.
        MailboxSource mailbox{
            store.relativeFolder, store.name, store.storeDatabase, {}, store.storeDatabase};
        // Each name of the path pushes the one before it into the folder: a store "Mail" at the
        // top with the path "Work", "Bills" ends as folder "Mail/Work" and name "Bills". An empty
        // path leaves a mailbox named after the store.
        for (const std::string& name : container.folderPath) {
            mailbox.relativeFolder /= mailbox.name;
            mailbox.name = name;
        }
        MailboxExport result;
        result.source = *store.storeDatabase;
        MailboxWriter writer(target, mailbox, result);
        DeletedItems deleted(target, mailbox);
        if (!exportContainer(storeFolder, container, headers, writer, result, deleted, control)) {
            // The stopped folder's result is dropped, though .eml files it has committed stay on
            // disk; results of folders finished before it remain in the summary.
            return false;
        }
        writer.finish();
        summary.mailboxes.push_back(std::move(result));
        if (std::optional<MailboxExport> deletedExport = deleted.finish()) {
            summary.mailboxes.push_back(std::move(*deletedExport));
        }
    }
    return true;
}

// The .eml files of an earlier run, each with the attachment folder beside it when there is
// one (a repair's "eml3/" beside "eml3.eml"), else the Attachments folder of its folder.
bool exportMailFiles(const MailboxSource& source, MailboxWriter& writer, MailboxExport& result,
                     RunControl* control) {
    for (const std::string& name : source.mailFiles) {
        const fs::path file(name);
        if (control != nullptr && !control->checkpoint()) {
            return false;
        }
        std::string failure;
        const std::optional<std::string> mail = readWholeFile(file, failure);
        if (!mail) {
            result.failures.push_back(failure);
            continue;
        }
        const fs::path ownFolder = file.parent_path() / file.stem();
        std::error_code error;
        // symlink_status doesn't follow links, so a link of that name is not taken for the mail's
        // folder. Passing `error` keeps a failed look-up from throwing; it just leads to the
        // fallback.
        DiskStoreFolder attachments(fs::is_directory(fs::symlink_status(ownFolder, error))
                                        ? ownFolder
                                        : file.parent_path() / attachmentStoreName);
        writer.add(*mail, {}, &attachments);
    }
    return true;
}

// Reads the contacts before an output is opened, so a source that can't be opened leaves no files
// or folders behind. A read error partway through an address book is noted, and the contacts read
// so far are written.
void exportAddressBook(const OutputFolder& output, const AddressBookSource& source,
                       const SingleByteCodePage& codePage, AddressBookExport& result) {
    std::vector<ContactFields> contacts;
    std::string failure;
    if (source.isListing) {
        const std::optional<std::string> listing = readWholeFile(source.file, failure);
        if (!listing) {
            result.failures.push_back(failure);
            return;
        }
        contacts = parseContactListing(*listing, codePage);
    } else {
        std::optional<SourceFile> book = SourceFile::open(source.file, &failure);
        if (!book) {
            result.failures.push_back(source.file.string() + ": " + failure);
            return;
        }
        ContactReading reading = readAddressBookContacts(*book, codePage);
        if (reading.failure) {
            result.failures.push_back(source.file.string() + ": read error at offset " +
                                      std::to_string(reading.failure->byteOffset) +
                                      "; the contacts before it are exported");
        }
        contacts = std::move(reading.contacts);
    }
    const fs::path relative = fs::path(contactsFolderName) / source.relativeFolder;
    result.vcardPath = output.path() / relative / (source.name + ".vcf");
    result.csvPath = output.path() / relative / (source.name + ".csv");
    std::optional<OutputFolder> folder = folderBelow(output, relative, failure);
    if (!folder) {
        result.failures.push_back(failure);
        return;
    }
    std::optional<OutputFile> vcard =
        folder->createFile(source.name + ".vcf", &failure, ExistingTarget::Keep);
    std::optional<OutputFile> csv =
        vcard ? folder->createFile(source.name + ".csv", &failure, ExistingTarget::Keep)
              : std::nullopt;
    if (!vcard || !csv) {
        result.failures.push_back(failure);
        return;
    }
    csv->write(contactCsvHeader());
    for (const ContactFields& contact : contacts) {
        vcard->write(vcardOf(contact));
        csv->write(contactCsvRow(contact));
    }
    // The files are committed one after the other, so one may be in place without the other;
    // isWritten and the count need both.
    const bool vcardDone = vcard->commit(&failure);
    if (!vcardDone) {
        result.failures.push_back(result.vcardPath.string() + ": " + failure);
    }
    const bool csvDone = csv->commit(&failure);
    if (!csvDone) {
        result.failures.push_back(result.csvPath.string() + ": " + failure);
    }
    result.isWritten = vcardDone && csvDone;
    result.contacts = result.isWritten ? contacts.size() : 0;
}

} // namespace

// Asks in advance what exportMailboxes would refuse, with the same source search and output test.
// An empty answer is no promise, since the code page and the folders of an earlier export are
// tested there alone.
std::optional<std::string> exportFolderProblem(const fs::path& source,
                                               const fs::path& outputFolder) {
    std::string failure;
    const std::optional<ExportSources> sources = findExportSources(source, outputFolder, failure);
    if (!sources) {
        return failure;
    }
    return exportOutputProblem(*sources, outputFolder);
}

// The order matters: code page, source, the output's place and folders of an earlier export are
// checked before a writer exists, so a refused export creates nothing below the output folder.
ExportSummary exportMailboxes(const fs::path& source, const OutputFolder& output,
                              const ExportOptions& options, RunControl* control) {
    ExportSummary summary;
    const std::optional<SingleByteCodePage> codePage =
        SingleByteCodePage::forNumber(options.codePage);
    if (!codePage) {
        summary.outcome = ExportOutcome::UnknownCodePage;
        summary.reason = "code page " + std::to_string(options.codePage) +
                         " is not a single-byte code page this system knows";
        return summary;
    }
    std::optional<ExportSources> sources = findExportSources(source, output.path(), summary.reason);
    if (!sources) {
        summary.outcome = ExportOutcome::SourceUnreadable;
        return summary;
    }
    summary.isWalkCut = sources->isWalkCut;
    summary.walkFailure = sources->walkFailure;
    if (std::optional<std::string> problem = exportOutputProblem(*sources, output.path())) {
        summary.outcome = ExportOutcome::OutputRefused;
        summary.reason = *problem;
        return summary;
    }
    for (const std::string_view name : {mboxFolderName, emlFolderName, contactsFolderName}) {
        if (output.holds(name)) {
            summary.outcome = ExportOutcome::OutputRefused;
            summary.reason = (output.path() / std::string(name)).string() +
                             " is there already: an earlier export is kept, not added to";
            return summary;
        }
    }

    // One target serves the whole run: its name sets must span the mailboxes to keep .eml names
    // apart in a shared folder.
    ExportTarget target{output, options.weaveLimits, {}};
    for (const MailboxSource& mailbox : sources->mailboxes) {
        if (mailbox.storeDatabase) {
            if (!exportStoreDatabase(target, mailbox, summary, control)) {
                summary.outcome = ExportOutcome::Stopped;
                return summary;
            }
            continue;
        }
        // The writer fills this entry in place, so nothing may be added to the list until finish()
        // is done; the deleted mails' entry is pushed after it.
        MailboxExport& result = summary.mailboxes.emplace_back();
        // Without a store file there must be at least one mail file, as front() is undefined on an
        // empty vector.
        result.source = mailbox.storeFile ? *mailbox.storeFile
                                          : fs::path(mailbox.mailFiles.front()).parent_path();
        MailboxWriter writer(target, mailbox, result);
        DeletedItems deleted(target, mailbox);
        const bool ran = mailbox.storeFile
                             ? exportStoreMailbox(mailbox, writer, result, deleted, control)
                             : exportMailFiles(mailbox, writer, result, control);
        if (!ran) {
            // The mbox of a stopped mailbox is not complete: it is not written.
            summary.outcome = ExportOutcome::Stopped;
            // The .eml files written so far stay, since add() commits them one by one.
            return summary;
        }
        writer.finish();
        if (std::optional<MailboxExport> deletedExport = deleted.finish()) {
            summary.mailboxes.push_back(std::move(*deletedExport));
        }
    }
    for (const AddressBookSource& book : sources->addressBooks) {
        if (control != nullptr && !control->checkpoint()) {
            summary.outcome = ExportOutcome::Stopped;
            return summary;
        }
        exportAddressBook(output, book, *codePage, summary.addressBooks.emplace_back());
        // Set after the call, and so also for a book that failed and returned early.
        summary.addressBooks.back().source = book.file;
    }
    // Failures of single mailboxes or books don't change the outcome; they stand in the entries'
    // own lists.
    return summary;
}

} // namespace kelvane
