// The address book repair over any file, its listing kept in memory: it always ends, and the
// list and the listing stay within what the file's length allows.
#include "FuzzImage.h"
#include "job/OutputNames.h"
#include "platform/MemoryOutputs.h"
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"
#include "repair/ContactResults.h"
#include "repair/MemoryRepairView.h"

#include <cstdint>
#include <cstdlib>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    SourceFile book(std::make_unique<fuzz::FuzzInputDevice>(data, size, size));
    MemoryOutputs outputs("out");
    ContactResults results;
    MemoryRepairView view;
    const AddressBookResult result = repairAddressBook(book, outputs.folder(), results, view);
    const auto listing = outputs.contents().files.find(contactListingName);
    if (result.outcome != AddressBookOutcome::Completed || !result.listingWritten ||
        listing == outputs.contents().files.end() || outputs.contents().files.size() != 1 ||
        result.listingPath != std::filesystem::path("out") / contactListingName) {
        std::abort();
    }
    const std::size_t records =
        size < addressBookHeaderSize ? 0 : (size - addressBookHeaderSize) / addressRecordSize + 1;
    if (results.rowCount() > records || view.rowCount() != results.rowCount()) {
        std::abort();
    }
    // Each record gives at most 25 lines of at most a label and 1001 bytes, and a separator.
    if (listing->second.size() > (records + 1) * (25 * 1030 + 70)) {
        std::abort();
    }
    return 0;
}
