// The address book repair over any file: it always ends, and the list and the listing stay
// within what the file's length allows.
#include "FuzzImage.h"
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"
#include "repair/ContactResults.h"
#include "repair/MemoryRepairView.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = kelvane::fuzz::fuzzWorkFolder();
    {
        std::ofstream book(folder / "Contacts.imb", std::ios::binary | std::ios::trunc);
        book.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kelvane::ContactResults results;
    kelvane::MemoryRepairView view;
    const kelvane::AddressBookResult result =
        kelvane::repairAddressBook(folder / "Contacts.imb", folder, results, view);
    if (result.outcome != kelvane::AddressBookOutcome::Completed) {
        std::abort();
    }
    const std::size_t records =
        size < kelvane::addressBookHeaderSize
            ? 0
            : (size - kelvane::addressBookHeaderSize) / kelvane::addressRecordSize + 1;
    if (results.rowCount() > records || view.rowCount() != results.rowCount()) {
        std::abort();
    }
    // Each record gives at most 25 lines of at most a label and 1001 bytes, and a separator.
    const std::uintmax_t listingLength = std::filesystem::file_size(result.listingPath);
    if (listingLength > (records + 1) * (25 * 1030 + 70)) {
        std::abort();
    }
    return 0;
}
