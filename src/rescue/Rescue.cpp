#include "rescue/Rescue.h"

#include "job/RecoveryJob.h"
#include "platform/DevicePath.h"
#include "platform/OutputFolder.h"
#include "platform/StagedOutputs.h"
#include "raw/AddressBookSightings.h"
#include "raw/MailChecks.h"
#include "raw/RawSearch.h"
#include "repair/SourceFile.h"
#include "repair/StoreRepair.h"
#include "rescue/MailPrints.h"
#include "undelete/BlockClaims.h"
#include "undelete/MailboxPairs.h"
#include "undelete/Undelete.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <thread>

namespace kelvane {

namespace {

namespace fs = std::filesystem;

// The sector searches write here first; what is kept is copied to its place, the rest removed.
constexpr std::string_view carvedMailsStaging = ".rescue-carved-mails";
constexpr std::string_view carvedListingsStaging = ".rescue-carved-contacts";
// The mails the file systems gave, each mailbox's in their order.
std::vector<fs::path> storeMailFiles(const UndeleteResult& found) {
    std::vector<fs::path> files;
    for (const RepairedMailbox& mailbox : found.mailboxes) {
        for (const std::string& name : mailbox.mails) {
            files.push_back(mailbox.mailFolder / name);
        }
    }
    return files;
}

// The progress of one phase as a share of the whole run.
struct PhaseShare {
    RescuePhase phase;
    int from;
    int to;
};
constexpr PhaseShare fileSystemShare{RescuePhase::FileSystems, 0, 20};
constexpr PhaseShare mailShare{RescuePhase::MailSectors, 20, 70};
constexpr PhaseShare listingShare{RescuePhase::AddressBookSectors, 70, 95};

class UndeletePhase final : public UndeleteObserver {
public:
    explicit UndeletePhase(RescueObserver& observer) : observer(observer) {}
    void progress(int percent, std::string_view) override {
        const int span = fileSystemShare.to - fileSystemShare.from;
        observer.progress(RescuePhase::FileSystems,
                          fileSystemShare.from + std::clamp(percent, 0, 100) * span / 100);
    }

private:
    RescueObserver& observer;
};

class QuietSearch final : public SearchObserver {
public:
    void statusChanged(const SearchStatus&) override {}
    void progressed(const ScanPosition&) override {}
    void fileCarved(const CarvedFile&) override {}
    void filesCounted(int) override {}
};

class QuietUndelete final : public UndeleteObserver {
public:
    void progress(int, std::string_view) override {}
};

class SearchPhase final : public SearchObserver {
public:
    // While `besideFileSystems` is set, the file systems are read beside the search: the
    // phase shown is theirs, the progress the search's.
    SearchPhase(RescueObserver& observer, PhaseShare share, SectorRange range,
                const std::atomic<bool>* besideFileSystems = nullptr)
        : observer(observer), share(share), range(range), besideFileSystems(besideFileSystems) {}
    void statusChanged(const SearchStatus&) override {}
    void progressed(const ScanPosition& position) override {
        const std::uint64_t count = std::max<std::uint64_t>(range.sectorCount(), 1);
        const std::uint64_t done = std::min(
            count, position.sector > range.firstSector ? position.sector - range.firstSector : 0);
        const int percent =
            share.from +
            static_cast<int>(done * static_cast<std::uint64_t>(share.to - share.from) / count);
        const RescuePhase phase = besideFileSystems != nullptr && besideFileSystems->load()
                                      ? RescuePhase::FileSystems
                                      : share.phase;
        if (percent != shown || phase != shownPhase) {
            shown = percent;
            shownPhase = phase;
            observer.progress(phase, percent);
        }
    }
    void fileCarved(const CarvedFile&) override {}
    void filesCounted(int) override {}

private:
    RescueObserver& observer;
    PhaseShare share;
    SectorRange range;
    const std::atomic<bool>* besideFileSystems;
    int shown = -1;
    RescuePhase shownPhase = RescuePhase::Done;
};

// Whether a deleted file's entry has lost what names its data.
bool dataNoLongerNamed(const FoundFile& file) {
    switch (file.problem.kind) {
    case FileProblemKind::NoContent:
    case FileProblemKind::PartlyUnmapped:
    case FileProblemKind::ChainEndsEarly:
        return true;
    case FileProblemKind::SizeUnmapped:
        return file.problem.count == 0; // its blocks hold none of it
    default:
        return file.state == FileState::NotRecovered;
    }
}

// Why a mail at bytes [offset, offset + bytes) of a copy that is not proven is damaged: what
// touches those bytes; else what holds for every part of the copy. A count of what lies
// elsewhere in the file is no reason of this mail's.
FileProblem mailProblemIn(const FoundFile& file, std::uint64_t offset, std::uint64_t bytes) {
    if (std::optional<FileProblem> own = ownBytesProblem(file, offset, bytes)) {
        return *own;
    }
    const bool countsElsewhere = file.problem.kind == FileProblemKind::BlocksTaken ||
                                 file.problem.kind == FileProblemKind::UnreadableSectors ||
                                 !file.recordFaults.empty();
    if (countsElsewhere && file.deleted && !file.doubtfulBytes) {
        return {FileProblemKind::BlocksGuessed, 0, 0, 0, 0, {}};
    }
    return file.problem;
}

// Why a mail of a mailbox whose copies are not all proven is damaged: its own bytes in the
// message file first, then the index that cut it, then the rest of the message file.
FileProblem mailboxMailProblem(const FoundFile& index, const FoundFile* messages,
                               const RepairedMailbox& mailbox, std::uint64_t offset,
                               std::uint64_t bytes) {
    const bool messagesProven = messages == nullptr || provenCopy(*messages);
    if (!messagesProven) {
        if (std::optional<FileProblem> own = ownBytesProblem(*messages, offset, bytes)) {
            return *own;
        }
    }
    if (&index != messages && !provenCopy(index) && !index.problem.isNone()) {
        return index.problem;
    }
    FileProblem problem = messagesProven ? index.problem : mailProblemIn(*messages, offset, bytes);
    return problem.isNone() ? mailbox.problem : problem; // what the mailbox's reading says
}

// A mail of an IncrediMail 2 store: its own file decides, with the database, whether it
// comes from a deleted store and why it is damaged.
void describeStoreMail(const UndeleteResult& found, const RepairedMailbox& mailbox,
                       std::size_t mail, MailFind& find) {
    const FoundFile& database = found.files.at(mailbox.indexFile);
    const FoundFile& file = found.files.at(mailbox.mailFiles[mail]);
    find.source =
        database.deleted || file.deleted ? MailSource::DeletedStore : MailSource::LiveStore;
    find.markedDeleted = mailbox.mailsMarkedDeleted.at(mail);
    // Its path inside the store; a mail's own file by its one name, which FAT may have cut.
    const std::string_view storeFolder = folderOf(database.path);
    std::string inStore = file.path.substr(storeFolder.empty() ? 0 : storeFolder.size() + 1);
    if (file.kind == StoreFileKind::OwnMessage) {
        inStore = std::string(folderOf(inStore)) + "/" + std::string(ownMessageFileName);
    }
    find.message = "header " + std::to_string(mailbox.mailHeaders.at(mail)) + " in " + inStore;
    if (!find.whole) {
        const std::uint64_t bytes = mail < mailbox.mailBytes.size() ? mailbox.mailBytes[mail] : 0;
        find.problem = !provenCopy(database) && !database.problem.isNone() ? database.problem
                       : file.kind == StoreFileKind::MessageFile && !provenCopy(file)
                           ? mailProblemIn(file, find.offset, bytes)
                           : file.problem;
        if (find.problem.isNone()) {
            find.problem = mailbox.problem;
        }
    }
}

class Rescue {
public:
    Rescue(const RescueRequest& request, SectorReader& reader, RescueObserver& observer,
           RunControl* control)
        : request(request), reader(reader), observer(observer),
          control(control != nullptr ? control : &ownControl) {}

    RescueResult run();

private:
    void failed(const fs::path& path, const std::string& reason) {
        if (!result.outputFailure) {
            result.outputFailure = OutputFailure{path, reason};
        }
    }
    // A route that fails ends the others at their next checkpoint: the run has failed, and
    // what they found so far is kept.
    void stopForFailure() {
        stoppedForFailure = true;
        control->requestStop();
    }
    void nameFailure(const std::exception_ptr& failure);
    void countUnreadableSectors();
    std::optional<OutputFolder> stageMails(const OutputFolder& root);
    std::optional<OutputFolder> staging(const OutputFolder& root, std::string_view name);
    SearchResult search(SectorReader& from, const OutputFolder& folder, SearchObserver& phase,
                        AddressBookSightings* sightings, bool contacts) const;
    // `runs`: what the search's reads showed, for the unreadable sectors met between mails.
    void noteSearch(const SearchResult& found, AddressBookSightings* runs = nullptr);
    void searchSectors(const OutputFolder& mails, const OutputFolder& listings,
                       SearchResult& carvedMails, SearchResult& carvedListings);
    void searchBeside(const OutputFolder& mails, const OutputFolder& listings,
                      SearchResult& carvedMails, SearchResult& carvedListings);
    void noteFileSystems();
    void foldMails(const SearchResult& carved);
    void foldListings(const SearchResult& carved);
    std::optional<fs::path> keepCarved(const fs::path& staged, bool whole, std::string_view kind,
                                       const std::string& group = {});
    void removeFile(const fs::path& file);
    void noteVolumes();
    void clearStaging(const OutputFolder& root, std::string_view name, const SearchResult& carved);

    const RescueRequest& request;
    SectorReader& reader;
    RescueObserver& observer;
    RunControl ownControl; // when the caller gives none: a failure still ends the searches
    RunControl* control;
    bool stoppedForFailure = false;
    RescueResult result;
    std::vector<std::uint64_t> sectorsMet; // unreadable, by the sector searches
    // The carved mails, held in memory up to a budget until they are folded.
    std::optional<StagedOutputs> stagedMails;
    // The prints of the file systems' mails, when made beside the mail search.
    std::optional<std::vector<std::optional<MailPrint>>> storeMailPrints;
};

// The run has refused a folder of that name left by an earlier rescue before it began.
std::optional<OutputFolder> Rescue::stageMails(const OutputFolder& root) {
    std::optional<OutputFolder> folder = staging(root, carvedMailsStaging);
    if (!folder) {
        return std::nullopt;
    }
    stagedMails.emplace(std::move(*folder), request.carvedMailMemory);
    return stagedMails->folder();
}

std::optional<OutputFolder> Rescue::staging(const OutputFolder& root, std::string_view name) {
    std::string failure;
    std::optional<OutputFolder> folder = root.subfolder(name, true, &failure);
    if (!folder) {
        failed(root.path() / name, failure);
    }
    return folder;
}

SearchResult Rescue::search(SectorReader& from, const OutputFolder& folder, SearchObserver& phase,
                            AddressBookSightings* sightings, bool contacts) const {
    RecoveryJob job;
    job.diskNumber = request.diskNumber;
    job.partitionLabel = request.partitionLabel;
    chooseMode(job, contacts ? RecoveryMode::RecoverAddressBook : RecoveryMode::RecoverAndRepair);
    job.range = request.range;
    job.savePath = folder.path().string();
    job.replaceExistingOutputs = false;
    job.searchStartSector = request.range.firstSector;
    RawSearchContext context{job, from, phase, *control, &folder, sightings};
    // The rescue keeps what lies whole before the next mail of a chain, and says so.
    context.placesMailsBeforeNextMail = true;
    return contacts ? searchAddressBooks(context) : searchMailIndex(context);
}

void Rescue::noteFileSystems() {
    if (result.fileSystems.outputFailure) {
        failed(result.fileSystems.outputFailure->path, result.fileSystems.outputFailure->reason);
    }
    result.stopped = result.stopped || result.fileSystems.stopped;
}

void Rescue::noteSearch(const SearchResult& found, AddressBookSightings* runs) {
    if (runs != nullptr) {
        const std::vector<std::uint64_t> met = runs->unreadableSectorsSeen();
        sectorsMet.insert(sectorsMet.end(), met.begin(), met.end());
    }
    for (const CarvedFile& file : found.files) {
        sectorsMet.insert(sectorsMet.end(), file.unreadableSectors.begin(),
                          file.unreadableSectors.end());
    }
    if (found.failure) {
        failed(found.failure->path, found.failure->reason);
    }
    // A stop the rescue asked for after a failure is the failure's, not the user's.
    result.stopped = result.stopped || (found.stopped && !stoppedForFailure);
}

// Each sector of the range once, whichever route met it: two carved files may share one, the
// file systems read the sectors the searches read, and a scan's last read may reach past the
// range. Past the disk's end nothing is read at all: no sector there is unreadable.
void Rescue::countUnreadableSectors() {
    const std::vector<std::uint64_t>& fileSystems = result.fileSystems.unreadableSectorsMet;
    sectorsMet.insert(sectorsMet.end(), fileSystems.begin(), fileSystems.end());
    const std::uint64_t diskEnd =
        reader.sectorCount(devicePathForDisk(request.diskNumber).value_or("")).value_or(UINT64_MAX);
    std::erase_if(sectorsMet, [&](std::uint64_t sector) {
        return !request.range.contains(sector) || sector >= diskEnd;
    });
    std::sort(sectorsMet.begin(), sectorsMet.end());
    sectorsMet.erase(std::unique(sectorsMet.begin(), sectorsMet.end()), sectorsMet.end());
    result.unreadableSectors = sectorsMet.size();
}

// What ended the file systems' route, by its words and, where it names one, its path.
void Rescue::nameFailure(const std::exception_ptr& failure) {
    const std::string why = "reading the file systems failed: ";
    try {
        std::rethrow_exception(failure);
    } catch (const fs::filesystem_error& error) {
        failed(error.path1().empty() ? request.outputFolder : error.path1(), why + error.what());
    } catch (const std::exception& error) {
        failed(request.outputFolder, why + error.what());
    } catch (...) {
        failed(request.outputFolder, why + "no reason was given");
    }
}

// One reader: the mail search, then the address-book search, which reads only where the mail
// search saw a book.
void Rescue::searchSectors(const OutputFolder& mails, const OutputFolder& listings,
                           SearchResult& carvedMails, SearchResult& carvedListings) {
    AddressBookSightings sightings;
    SearchPhase mailPhase(observer, mailShare, request.range);
    carvedMails = search(reader, mails, mailPhase, &sightings, false);
    sightings.close();
    noteSearch(carvedMails, &sightings);
    if (!result.stopped && !result.outputFailure) {
        SearchPhase listingPhase(observer, listingShare, request.range);
        carvedListings = search(reader, listings, listingPhase, &sightings, true);
        noteSearch(carvedListings);
    }
}

// With a second reader, the mail search (the longest route) runs on this thread from the
// start, while the other reads the file systems and then searches for address books: on two
// cores the run takes about as long as the mail search alone. The progress shown is the
// mail search's, in the file systems' phase while they are read.
void Rescue::searchBeside(const OutputFolder& mails, const OutputFolder& listings,
                          SearchResult& carvedMails, SearchResult& carvedListings) {
    // The address-book search reads only where the mail search saw a book: the disk is read
    // once for both.
    AddressBookSightings sightings;
    std::atomic<bool> readingFileSystems{true};
    std::exception_ptr besideFailed;
    std::thread beside([&] {
        try {
            QuietUndelete quiet;
            result.fileSystems =
                undeleteStoreFiles({devicePathForDisk(request.diskNumber).value_or(""),
                                    request.range, request.outputFolder},
                                   *request.addressBookReader, quiet, control);
            readingFileSystems = false;
            if (result.fileSystems.outputFailure) {
                stopForFailure();
            }
            QuietSearch quietSearch;
            if (!result.fileSystems.stopped && !result.fileSystems.outputFailure) {
                // Printed while the mail search still runs, off the combining's path.
                storeMailPrints = mailPrints(storeMailFiles(result.fileSystems));
                carvedListings =
                    search(*request.addressBookReader, listings, quietSearch, &sightings, true);
            }
        } catch (...) {
            besideFailed = std::current_exception();
            stopForFailure();
        }
        readingFileSystems = false;
    });
    SearchPhase mailPhase(observer,
                          {RescuePhase::MailSectors, fileSystemShare.from, listingShare.to},
                          request.range, &readingFileSystems);
    try {
        carvedMails = search(reader, mails, mailPhase, &sightings, false);
    } catch (...) {
        if (control != nullptr) {
            control->requestStop();
        }
        sightings.close();
        beside.join();
        throw;
    }
    sightings.close();
    beside.join();
    if (besideFailed) {
        nameFailure(besideFailed);
    }
    noteFileSystems();
    noteSearch(carvedMails, &sightings);
    noteSearch(carvedListings);
}

std::optional<fs::path> Rescue::keepCarved(const fs::path& staged, bool whole,
                                           std::string_view kind, const std::string& group) {
    std::string failure;
    std::optional<OutputFolder> folder = OutputFolder::open(request.outputFolder, &failure);
    for (const std::string_view level :
         {whole ? std::string_view() : std::string_view("damaged"), kind,
          std::string_view("carved"), std::string_view(group)}) {
        if (folder && !level.empty()) {
            folder = folder->subfolder(level, true, &failure);
        }
    }
    const std::string* held = stagedMails ? heldIn(*stagedMails, staged) : nullptr;
    std::optional<SourceFile> source =
        held == nullptr ? SourceFile::open(staged, &failure) : std::nullopt;
    std::optional<OutputFile> output;
    if (folder && (held != nullptr || source)) {
        output = folder->createFile(staged.filename().string(), &failure, ExistingTarget::Keep);
    }
    if (!output) {
        failed(staged, failure);
        return std::nullopt;
    }
    if (held != nullptr) {
        output->write(*held);
    } else if (!readPieces(*source,
                           [&output](std::string_view bytes) { return output->write(bytes); })) {
        failed(staged, "it could not be read back");
        return std::nullopt;
    }
    if (!output->commit(&failure)) {
        failed(output->target(), failure);
        return std::nullopt;
    }
    return output->target();
}

void Rescue::removeFile(const fs::path& file) {
    std::string failure;
    const std::optional<OutputFolder> folder = OutputFolder::open(file.parent_path(), &failure);
    if (!folder || !folder->remove(file.filename().string(), &failure)) {
        failed(file, failure);
    }
}

void Rescue::foldMails(const SearchResult& carved) {
    MailFolding folding;
    const UndeleteResult& found = result.fileSystems;
    // Read from the file systems' allocation maps only when a carved mail needs it.
    std::unique_ptr<BlockClaims> claims;
    const auto blockClaims = [&]() -> BlockClaims* {
        if (!claims && !found.volumes.empty()) {
            claims = std::make_unique<BlockClaims>(
                reader, devicePathForDisk(request.diskNumber).value_or(""), request.range,
                found.files);
        }
        return claims.get();
    };
    // The prints' headers move into the folding: a run holds each mail's headers once.
    std::vector<std::optional<MailPrint>> storePrints =
        storeMailPrints ? std::move(*storeMailPrints) : mailPrints(storeMailFiles(found));
    storeMailPrints.reset();
    std::size_t storeMail = 0;
    for (const RepairedMailbox& mailbox : found.mailboxes) {
        const FoundFile& index = found.files.at(mailbox.indexFile);
        const FoundFile* messages =
            mailbox.messageFile ? &found.files.at(*mailbox.messageFile) : nullptr;
        MailFind find;
        find.source = index.deleted || (messages != nullptr && messages->deleted)
                          ? MailSource::DeletedStore
                          : MailSource::LiveStore;
        find.volume = found.volumes.at(index.volume).folderName;
        find.storePath = messages != nullptr ? messages->path : index.path;
        find.whole = mailbox.wholeCopies;
        find.container = mailbox.container;
        for (std::size_t i = 0; i < mailbox.mails.size(); ++i) {
            find.file = (mailbox.mailFolder / mailbox.mails[i]).string();
            find.offset = i < mailbox.mailOffsets.size() ? mailbox.mailOffsets[i] : 0;
            if (i < mailbox.mailFiles.size()) {
                describeStoreMail(found, mailbox, i, find);
            } else if (!find.whole) {
                find.problem =
                    mailboxMailProblem(index, messages, mailbox, find.offset,
                                       i < mailbox.mailBytes.size() ? mailbox.mailBytes[i] : 0);
            }
            if (std::optional<MailPrint>& print = storePrints.at(storeMail++)) {
                folding.add(print->digest, std::move(print->headers), print->bytes, find,
                            print->headerBlock);
            }
        }
    }
    std::vector<fs::path> carvedMails;
    for (const CarvedFile& file : carved.files) {
        if (file.kind == CarvedKind::Mail) {
            carvedMails.push_back(file.outputPath);
        }
    }
    storePrints = {};
    std::vector<std::optional<MailPrint>> carvedPrints =
        mailPrints(carvedMails, stagedMails ? &*stagedMails : nullptr);
    carvedMails = {};
    std::size_t carvedMail = 0;
    for (const CarvedFile& file : carved.files) {
        if (file.kind != CarvedKind::Mail) {
            continue;
        }
        std::optional<MailPrint>& print = carvedPrints[carvedMail++];
        if (!print) {
            continue;
        }
        MailFind find;
        find.source = MailSource::Sectors;
        find.offset = file.byteOffset;
        find.indexSector = file.indexSector;
        find.isPlacedByNextMail = file.isPlacedByNextMail;
        find.file = file.outputPath.string();
        const std::uint64_t firstSector = file.byteOffset / sectorSize;
        const std::uint64_t lastSector =
            (file.byteOffset + std::max<std::uint64_t>(file.byteLength, 1) - 1) / sectorSize;
        // A mail a proven copy holds already needs no proof of its own: it is folded into it.
        const bool provenElsewhere = folding.holdsWhole(print->digest);
        const std::uint64_t taken =
            !provenElsewhere && blockClaims() != nullptr
                ? claims->claimedBlocks(firstSector, lastSector - firstSector + 1)
                : 0;
        if (!file.unreadableSectors.empty()) {
            find.problem = {
                FileProblemKind::UnreadableSectors, 0, file.unreadableSectors.size(), 0, 0, {}};
        } else if (taken > 0) {
            find.problem = {FileProblemKind::BlocksTaken, 0, taken, 0, 0, {}};
        } else if (!print->readsAsMail) {
            find.problem = {FileProblemKind::NoHeaderLine, 0, 0, 0, 0, {}};
        } else if (print->lastByte != '\n') {
            // A mail is lines: one cut inside a line took another record's length.
            find.problem = {FileProblemKind::EndsInsideALine, 0, print->bytes, 0, 0, {}};
        }
        find.whole = find.problem.isNone();
        folding.add(print->digest, std::move(print->headers), print->bytes, std::move(find),
                    print->headerBlock);
    }
    result.mails = folding.take();

    // Every mail found is kept and counted, a stop notwithstanding: what the searches found
    // is what a stopped run leaves. A carved mail that cannot be kept is not listed; its
    // other copies then stay where they are.
    std::vector<FoldedMail> kept;
    kept.reserve(result.mails.size());
    for (FoldedMail& mail : result.mails) {
        MailFind& best = mail.finds.front();
        if (best.source == MailSource::Sectors) {
            if (result.outputFailure) {
                continue; // the output has failed already: nothing more is tried
            }
            // Carved mails keep the mailbox they were found in: the index their chain began at.
            const std::string group = "index-at-sector-" + std::to_string(best.indexSector);
            const std::optional<fs::path> keptFile =
                keepCarved(best.file, best.whole, "mails", group);
            if (!keptFile) {
                continue;
            }
            best.file = keptFile->string();
        }
        SourceCounts& counts = result.perSource.at(static_cast<std::size_t>(best.source));
        ++(best.whole ? counts.whole : counts.damaged);
        for (std::size_t i = 1; i < mail.finds.size(); ++i) {
            const MailFind& other = mail.finds[i];
            ++result.perSource.at(static_cast<std::size_t>(other.source)).folded;
            if (other.source != MailSource::Sectors) {
                removeFile(other.file); // the sectors' copies go with their folder
            }
        }
        kept.push_back(std::move(mail));
    }
    result.mails = std::move(kept);
}

void Rescue::foldListings(const SearchResult& carved) {
    std::map<MailDigest, std::size_t> seen;
    const auto keep = [&](const fs::path& file, RescuedListing listing) {
        const std::optional<MailPrint> print = mailPrintOfFile(file);
        if (!print) {
            return;
        }
        const auto [entry, isNew] = seen.try_emplace(print->digest, result.listings.size());
        if (!isNew) {
            RescuedListing& kept = result.listings[entry->second];
            ++kept.duplicates;
            if (listing.volume.empty() || kept.volume.empty()) {
                return; // a carved copy lies in the staging folder, removed with it
            }
            removeFile(file);
            return;
        }
        listing.file = file;
        if (listing.volume.empty()) {
            if (const std::optional<fs::path> kept = keepCarved(file, listing.whole, "contacts")) {
                listing.file = *kept;
            }
        }
        result.listings.push_back(std::move(listing));
    };
    const UndeleteResult& found = result.fileSystems;
    for (const RepairedAddressBook& book : found.addressBooks) {
        if (book.listing.empty()) {
            continue;
        }
        const FoundFile& file = found.files.at(book.file);
        RescuedListing listing;
        listing.whole = provenCopy(file);
        listing.problem = listing.whole ? book.problem : file.problem;
        listing.volume = found.volumes.at(file.volume).folderName;
        listing.storePath = file.path;
        keep(book.listing, std::move(listing));
    }
    for (const CarvedFile& file : carved.files) {
        if (file.kind != CarvedKind::ContactListing) {
            continue;
        }
        RescuedListing listing;
        listing.whole = file.unreadableSectors.empty();
        if (!listing.whole) {
            listing.problem = {
                FileProblemKind::UnreadableSectors, 0, file.unreadableSectors.size(), 0, 0, {}};
        }
        listing.diskOffset = file.byteOffset;
        keep(file.outputPath, std::move(listing));
    }
}

void Rescue::noteVolumes() {
    const UndeleteResult& found = result.fileSystems;
    result.volumeFacts.assign(found.volumes.size(), {});
    for (const FoundFile& file : found.files) {
        if (file.deleted && file.kind != StoreFileKind::Attachment) {
            VolumeFacts& facts = result.volumeFacts.at(file.volume);
            ++facts.deletedStoreFiles;
            facts.deletedWithoutData += dataNoLongerNamed(file) ? 1 : 0;
        }
    }
    for (const FoldedMail& mail : result.mails) {
        // A cut copy of it that a store held does not give the mail.
        const bool onlySectors =
            std::all_of(mail.finds.begin(), mail.finds.end(), [](const MailFind& find) {
                return find.source == MailSource::Sectors || find.cutCopy;
            });
        if (!onlySectors) {
            continue;
        }
        const std::uint64_t sector = mail.best().offset / sectorSize;
        for (std::size_t v = 0; v < found.volumes.size(); ++v) {
            const FoundVolume& volume = found.volumes[v];
            if (sector >= volume.firstSector && sector - volume.firstSector < volume.sectorCount) {
                ++result.volumeFacts[v].mailsOnlyFromSectors;
                break;
            }
        }
    }
}

void Rescue::clearStaging(const OutputFolder& root, std::string_view name,
                          const SearchResult& carved) {
    std::string failure;
    const std::optional<OutputFolder> folder = root.subfolder(name, false, &failure);
    if (!folder) {
        return;
    }
    const bool isStagedMails = stagedMails && name == carvedMailsStaging;
    for (const CarvedFile& file : carved.files) {
        const std::string fileName = file.outputPath.filename().string();
        isStagedMails ? stagedMails->remove(fileName) : folder->remove(fileName);
    }
    root.remove(name); // stays, with what could not be removed, when not empty
}

RescueResult Rescue::run() {
    std::string failure;
    const std::optional<OutputFolder> root = OutputFolder::open(request.outputFolder, &failure);
    if (!root) {
        failed(request.outputFolder, failure);
        return std::move(result);
    }
    if (std::optional<OutputFailure> earlier = earlierRescueIn(root->path())) {
        result.outputFailure = std::move(earlier);
        return std::move(result);
    }

    SearchResult carvedMails;
    SearchResult carvedListings;
    if (request.addressBookReader != nullptr) {
        std::optional<OutputFolder> mails = stageMails(*root);
        std::optional<OutputFolder> listings =
            mails ? staging(*root, carvedListingsStaging) : std::nullopt;
        if (mails && listings) {
            searchBeside(*mails, *listings, carvedMails, carvedListings);
        }
    } else {
        UndeletePhase fileSystems(observer);
        result.fileSystems = undeleteStoreFiles({devicePathForDisk(request.diskNumber).value_or(""),
                                                 request.range, request.outputFolder},
                                                reader, fileSystems, control);
        noteFileSystems();
        if (!result.stopped && !result.outputFailure) {
            std::optional<OutputFolder> mails = stageMails(*root);
            std::optional<OutputFolder> listings =
                mails ? staging(*root, carvedListingsStaging) : std::nullopt;
            if (mails && listings) {
                searchSectors(*mails, *listings, carvedMails, carvedListings);
            }
        }
    }

    // What was found is kept even when the run ends early: a stop or a failure still leaves
    // each mail once, in its place.
    observer.progress(RescuePhase::Combining, listingShare.to);
    const std::optional<OutputFailure> searchFailure = result.outputFailure;
    result.outputFailure.reset();
    foldMails(carvedMails);
    foldListings(carvedListings);
    if (searchFailure) {
        result.outputFailure = searchFailure;
    }
    noteVolumes();
    countUnreadableSectors();
    clearStaging(*root, carvedMailsStaging, carvedMails);
    clearStaging(*root, carvedListingsStaging, carvedListings);
    observer.progress(RescuePhase::Done, 100);
    return std::move(result); // run once: its result is handed over, not copied
}

} // namespace

std::optional<OutputFailure> earlierRescueIn(const std::filesystem::path& folder) {
    std::string failure;
    const std::optional<OutputFolder> root = OutputFolder::open(folder, &failure);
    if (!root) {
        return OutputFailure{folder, failure};
    }
    for (const std::string_view name : {carvedMailsStaging, carvedListingsStaging}) {
        if (root->holds(name)) {
            return OutputFailure{folder / name,
                                 "an earlier rescue that did not finish left it there; move it "
                                 "away before a new rescue into this folder"};
        }
    }
    for (const std::string_view name : {rescueManifestJsonName, rescueManifestTextName}) {
        if (root->holds(name)) {
            return OutputFailure{folder / name,
                                 "it is there from an earlier rescue; choose another folder"};
        }
    }
    return std::nullopt;
}

SourceCounts RescueResult::total() const {
    SourceCounts sum;
    for (const SourceCounts& counts : perSource) {
        sum.whole += counts.whole;
        sum.damaged += counts.damaged;
        sum.folded += counts.folded;
    }
    return sum;
}

RescueResult rescueDisk(const RescueRequest& request, SectorReader& reader,
                        RescueObserver& observer, RunControl* control) {
    return Rescue(request, reader, observer, control).run();
}

std::string_view mailSourceName(MailSource source) {
    switch (source) {
    case MailSource::LiveStore:
        return "file system";
    case MailSource::DeletedStore:
        return "deleted file";
    case MailSource::Sectors:
        return "sectors";
    }
    return "";
}

} // namespace kelvane
