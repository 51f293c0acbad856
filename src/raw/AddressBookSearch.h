// Finding IncrediMail address books in raw sectors and writing each one's contacts to a
// numbered listing.
//
// On disk an address book starts on a sector boundary:
//   offset 0, 70 bytes   header; bytes 1 to 32 hold the signature 00 00 00
//                        "Incredimail AB version 1.00" 00 00
//   offset 70            contact records of 2466 bytes back to back (see AddressRecord.h);
//                        the list ends at the first record whose first byte is zero.
#pragma once

#include "raw/RawSearch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::size_t addressBookSignatureOffset = 1;
inline constexpr std::size_t addressBookSignatureSize = 32;
// The dash line after every contact of a raw listing.
inline constexpr std::size_t rawListingDashCount = 73;

bool hasAddressBookSignature(std::span<const std::byte> bytes);
// A 70-byte address book header holding the signature and zeros elsewhere.
std::string addressBookHeaderBytes();

// Walks the book that starts at `bookSector` up to `endSector` and writes its listing as
// number `listingNumber` in the job's save folder. `buffer` is the search's 1000-sector batch
// buffer, which the walk reuses. True when a listing was written completely; false when it
// could not be written or the run was stopped before the book ended.
bool walkAddressBook(RawSearchContext& context, std::uint64_t bookSector, std::uint64_t endSector,
                     std::span<std::byte> buffer, std::string_view devicePath,
                     std::string_view saveFolder, int listingNumber);

} // namespace kelvane
