// Finding IncrediMail address books (job/AddressBookLayout.h) in raw sectors and writing each
// one's contacts to a numbered listing: every contact as its 26 labelled lines and a dash line.
// Records, names and the book's length come from the disk and are untrusted: a book is walked
// slot by slot within the range, and its list ends at a record whose first byte is zero.
#pragma once

#include "raw/RawSearch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvane {

// The dash line after every contact of a raw listing.
inline constexpr std::size_t rawListingDashCount = 73;
// The search reads batches of this many sectors, and walks a book a batch at a time.
inline constexpr std::uint64_t contactBatchSectors = 1000;

// The contact search (raw/RawSearch.h) with batches of `batchSectors` sectors (more than 50)
// instead: books then cross batch borders in small images, as the fuzz target needs.
SearchResult searchAddressBooks(RawSearchContext& context, std::uint64_t batchSectors);

bool hasAddressBookSignature(std::span<const std::byte> bytes);
// A 70-byte address book header holding the signature and zeros elsewhere.
std::string addressBookHeaderBytes();

} // namespace kelvane
