// The address book repair over any file: it always ends, and the list and the listing stay
// within what the file's length allows.
#include "repair/AddressBookRepair.h"
#include "repair/AddressRecord.h"
#include "repair/MemoryRepairView.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Removed again when the fuzzer exits.
    struct WorkFolder {
        std::filesystem::path path;
        ~WorkFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const WorkFolder work{[] {
        // Memory-backed when there is one: some file systems flush a file that replaces
        // another, which would make every run wait for the disk.
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "kelvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern);
    }()};
    const std::filesystem::path& folder = work.path;
    {
        std::ofstream book(folder / "Contacts.imb", std::ios::binary | std::ios::trunc);
        book.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kelvane::MemoryRepairView view;
    const kelvane::AddressBookResult result =
        kelvane::repairAddressBook(folder / "Contacts.imb", folder, view);
    if (result.outcome != kelvane::AddressBookOutcome::Completed) {
        std::abort();
    }
    const std::size_t records =
        size < kelvane::addressBookHeaderSize
            ? 0
            : (size - kelvane::addressBookHeaderSize) / kelvane::addressRecordSize + 1;
    if (view.rowCount() > records) {
        std::abort();
    }
    // Each record gives at most 25 lines of at most a label and 1001 bytes, and a separator.
    const std::uintmax_t listingLength = std::filesystem::file_size(result.listingPath);
    if (listingLength > (records + 1) * (25 * 1030 + 70)) {
        std::abort();
    }
    return 0;
}
