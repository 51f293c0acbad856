// The two raw searches over a sector range of one disk. Each runs to the end of the range or
// until the run control says stop, reports its progress and files to the observer, leaves its
// counters in the job for the report and returns the files it wrote.
#pragma once

#include "disk/SectorReader.h"
#include "job/RecoveryJob.h"
#include "job/RunControl.h"
#include "raw/SearchObserver.h"

namespace kelvane {

class AddressBookSightings;
class OutputFolder;

struct RawSearchContext {
    RecoveryJob& job; // disk, range [firstSector, limitSector), savePath; counters
    SectorReader& reader;
    SearchObserver& observer;
    RunControl& control;
    // Where the files go when not into the folder at savePath (outputs kept in memory). Its
    // path is savePath.
    const OutputFolder* outputs = nullptr;
    // Shared by a mail search and an address-book search run side by side over the same range:
    // the mail search shows it what it reads, and the address-book search reads only where
    // it saw a book's signature.
    AddressBookSightings* addressBookSightings = nullptr;
    // The mail search also takes, for each record whose message it did not find, the bytes
    // that end exactly where the next mail of the chain begins, when they read as a mail's
    // header block at the record's length before it: past a break in the message file a mail
    // without IncrediMail's mark is found no other way. Off unless the caller asks (the rescue).
    bool placesMailsBeforeNextMail = false;
};

// Finds message index files and writes every mail they describe as "eml<n>.eml" in savePath.
SearchResult searchMailIndex(RawSearchContext& context);

// Finds address books and writes each one's contacts as "KVAddBook<n>.txt" in savePath.
SearchResult searchAddressBooks(RawSearchContext& context);

} // namespace kelvane
