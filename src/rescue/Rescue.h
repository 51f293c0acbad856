// One rescue run over a disk (or one partition): every route to the mails and address books:
// the file systems (the undelete, which finds IncrediMail's files allocated and deleted and
// repairs their copies) and the sectors (the index-chain mail search and the address-book
// search). Each distinct mail is kept once, in the folder of its best source, marked whole only
// when one of its places proves it:
//
//   OUT/files/<volume>/<path>                       the recovered store files
//   OUT/mails/<volume>/<path>/<mailbox>/emlN.eml     whole mails found through the file systems
//   OUT/mails/carved/index-at-sector-S/emlN.eml     whole mails found only in the sectors, by
//                                                    the index their chain of records began at
//   OUT/contacts/<volume>/<path>/<book>/, OUT/contacts/carved/   whole contact listings
//   OUT/damaged/mails/..., OUT/damaged/contacts/...  the same layout for what is not proven
//
// Nothing is written to the disk, nor outside the output folder, and nothing there is replaced.
#pragma once

#include "disk/SectorReader.h"
#include "job/RunControl.h"
#include "job/SectorRange.h"
#include "raw/SearchObserver.h"
#include "rescue/MailFolding.h"
#include "undelete/FoundFile.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct RescueRequest {
    int diskNumber = 0;
    std::string partitionLabel = "Complete Disk";
    SectorRange range;
    std::filesystem::path outputFolder; // must exist
    // A second reader of the same disk, when there is one: the file systems and then the
    // address-book search are read through it beside the mail search, instead of before
    // and after it.
    SectorReader* addressBookReader = nullptr;
    // Carved mails are held in memory up to this many bytes until they are folded (most are
    // copies the file systems gave, dropped unwritten), and staged on disk past it.
    std::size_t carvedMailMemory = std::size_t{16} << 20;
};

enum class RescuePhase { FileSystems, MailSectors, AddressBookSectors, Combining, Done };

class RescueObserver {
public:
    virtual ~RescueObserver() = default;
    // `percent` of the whole run, in `phase`.
    virtual void progress(RescuePhase phase, int percent) = 0;
};

// A contact listing kept, and where it came from.
struct RescuedListing {
    std::filesystem::path file;
    bool whole = false;
    FileProblem problem;
    std::string volume;           // empty when carved from the sectors
    std::string storePath;        // the address book's path, or empty
    std::uint64_t diskOffset = 0; // for a carved one: where the address book starts
    std::size_t duplicates = 0;   // the same listing found elsewhere, not kept again
};

struct SourceCounts {
    std::size_t whole = 0;
    std::size_t damaged = 0;
    std::size_t folded = 0; // found here too, but kept from a better place
};

// What one volume's deleted entries still say.
struct VolumeFacts {
    std::size_t deletedStoreFiles = 0;
    // Deleted store files whose entry no longer names their data (cleared extents, a FAT
    // chain that is gone): only the sectors can give their mails.
    std::size_t deletedWithoutData = 0;
    std::size_t mailsOnlyFromSectors = 0; // mails carved inside the volume, found nowhere else
};

struct RescueResult {
    UndeleteResult fileSystems;
    std::vector<VolumeFacts> volumeFacts; // one per fileSystems.volumes
    std::vector<FoldedMail> mails;        // each with its kept file as its best find's file
    std::vector<RescuedListing> listings;
    std::array<SourceCounts, mailSourceCount> perSource{};
    std::size_t unreadableSectors = 0; // met by any route, each once
    bool stopped = false;
    std::optional<OutputFailure> outputFailure; // the run ended there; what was kept stays

    SourceCounts total() const;
};

// The manifest a rescue writes beside its results, for scripts and to read.
inline constexpr std::string_view rescueManifestJsonName = "manifest.json";
inline constexpr std::string_view rescueManifestTextName = "manifest.txt";

// Why a rescue may not write into `folder`, asked before anything is written: an earlier
// rescue's manifest is there, or the staging folders of one that did not finish.
std::optional<OutputFailure> earlierRescueIn(const std::filesystem::path& folder);

// `reader` reads the disk named by the request's disk number.
RescueResult rescueDisk(const RescueRequest& request, SectorReader& reader,
                        RescueObserver& observer, RunControl* control = nullptr);

// The folder of a mail or listing under OUT: "mails" or "damaged/mails", and the like.
std::string_view mailSourceName(MailSource source);

} // namespace kelvane
