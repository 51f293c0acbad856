// What a raw search reports while it runs and what it returns when it ends, as data: the front
// ends turn these into their texts (raw/SearchTexts.h), tests may look at them directly.
#pragma once

#include "job/OutputFailure.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

enum class SearchActivity {
    SearchingIndex,        // the mail search's batches, looking for message indexes
    SearchingData,         // the mail carver's passes for one record's message
    SavingMail,            // a mail is being written
    SearchingAddressBooks, // the contact search's batches
    SearchingRecords,      // the contact records of one address book are being listed
};

struct SearchStatus {
    SearchActivity activity = SearchActivity::SearchingIndex;
    std::uint64_t recordSector = 0;   // SearchingData: the sector of the record carved for
    std::filesystem::path outputPath; // SavingMail: the file being written
};

// Where a scan or a carving pass is: its current sector and the bound it runs to.
struct ScanPosition {
    std::uint64_t sector = 0;
    std::uint64_t boundSector = 0;
};

enum class CarvedKind { Mail, ContactListing };

// One output written completely: a mail, or the listing of one address book.
struct CarvedFile {
    CarvedKind kind = CarvedKind::Mail;
    int number = 0;               // the n of eml<n>.eml or KVAddBook<n>.txt
    std::uint64_t byteOffset = 0; // where its source starts on the disk: the mail's header or
                                  // the address book's first byte
    std::uint64_t byteLength = 0; // bytes written to the output
    std::filesystem::path outputPath;
    // Sectors among its source that could not be read and were written as zeros, ascending.
    std::vector<std::uint64_t> unreadableSectors;
    // A mail: the sector of the index signature whose chain of records gave it.
    std::uint64_t indexSector = 0;
    // A mail that neither its chain position nor the passes gave: it was taken because its
    // record's length ends it exactly where the next mail its chain wrote begins.
    bool isPlacedByNextMail = false;
};

struct SearchResult {
    std::vector<CarvedFile> files;        // in the order they were written
    bool stopped = false;                 // the run control ended the search before the range's end
    std::optional<OutputFailure> failure; // set when an output failure ended the search
    // The mail search: the first sector at which a carving pass met a message header; 0 for none.
    std::uint64_t firstDataSector = 0;
};

class SearchObserver {
public:
    virtual ~SearchObserver() = default;

    virtual void statusChanged(const SearchStatus& status) = 0;
    virtual void progressed(const ScanPosition& position) = 0;
    virtual void fileCarved(const CarvedFile& file) = 0;
    // The files the search has written so far.
    virtual void filesCounted(int count) = 0;
};

} // namespace kelvane
