// Repairs an IncrediMail address book (.imb): walks its fixed-width contact records by
// position alone, adds every contact to the results (the list shows the newest at the top)
// and writes all of them into the plain-text listing "KVAddBook.txt" in the output folder (or,
// when an earlier run left one there, under the first free name "KVAddBook-2.txt", ...). No byte
// of the file is trusted or tested; a file that is not an address book still gives rows made of
// whatever stands at the slot positions. Record layout: repair/AddressRecord.h.
#pragma once

#include "job/RunControl.h"
#include "platform/OutputFolder.h"
#include "repair/ContactResults.h"
#include "repair/RepairView.h"
#include "repair/SourceFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The line that closes every contact in the listing, and the listing itself.
inline constexpr std::string_view contactSeparator =
    "\r\n----------------------------------------------------------------\r\n";

enum class AddressBookOutcome {
    Completed,
    SourceUnreadable,  // nothing read or written
    ListingNotCreated, // the listing cannot be created: nothing read
    ReadFailed,        // the walk ended at a read error; the contacts before it are kept
    WriteFailed,       // the listing could not be written; the rows stay, no listing is left
    Stopped,           // the run control asked to stop; the contacts before it are kept
};

struct AddressBookResult {
    AddressBookOutcome outcome = AddressBookOutcome::Completed;
    std::filesystem::path listingPath;
    bool listingWritten = false; // the listing is complete at listingPath
    std::optional<ReadFailure> failure;
    std::string reason; // why the source could not be read or the listing not written
};

// The listing's name in `outputFolder`: "KVAddBook.txt", or the first of "KVAddBook-2.txt",
// "KVAddBook-3.txt", ... that nothing in the folder has taken yet.
std::filesystem::path contactListingPath(const std::filesystem::path& outputFolder);

AddressBookResult repairAddressBook(const std::filesystem::path& sourcePath,
                                    const std::filesystem::path& outputFolder,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control = nullptr);
// The same walk over a source that is already open.
AddressBookResult repairAddressBook(SourceFile& source, const std::filesystem::path& outputFolder,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control = nullptr);
// The same walk, its listing written into a folder that is already open.
AddressBookResult repairAddressBook(SourceFile& source, const OutputFolder& outputs,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control = nullptr);

} // namespace kelvane
